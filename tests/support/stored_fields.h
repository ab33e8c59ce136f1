/*
 * Checks two ListOptions values for equality with one EXPECT_EQ per field, so a mismatch is
 * recorded and the comparison goes on, and a single call can report several differing fields.
 */
#pragma once
// The fields of ListOptions that the store and the setting files keep,
// compared one by one so that a failure names the field.
#include <gtest/gtest.h>

#include "engine/list_options.h"

namespace kelvane::test {

// A field without a line here is not compared, so a new stored field needs one or its loss goes
// unnoticed. Failures are reported at lines of this header, so a test that calls this for several
// pairs needs SCOPED_TRACE to tell them apart.
inline void ExpectSameStoredFields(const ListOptions& a, const ListOptions& b) {
    EXPECT_EQ(a.Heads, b.Heads);
    EXPECT_EQ(a.Folder, b.Folder);
    EXPECT_EQ(a.SubdirChk, b.SubdirChk);
    EXPECT_EQ(a.FileName, b.FileName);
    EXPECT_EQ(a.UseTimeSymbol, b.UseTimeSymbol);
    EXPECT_EQ(a.WildCard, b.WildCard);
    EXPECT_EQ(a.ExclusionAttributes, b.ExclusionAttributes);
    EXPECT_EQ(a.SearchCheckedAttributes, b.SearchCheckedAttributes);
    EXPECT_EQ(a.CustomizedSeparater, b.CustomizedSeparater);
    EXPECT_EQ(a.SeparaterChar, b.SeparaterChar);
    EXPECT_EQ(a.Append, b.Append);
    EXPECT_EQ(a.DoubleQuate, b.DoubleQuate);
    EXPECT_EQ(a.NotWriteHeader, b.NotWriteHeader);
    EXPECT_EQ(a.ListEncoding, b.ListEncoding);
    EXPECT_EQ(a.FormulaGuard, b.FormulaGuard);
    EXPECT_EQ(a.RememberChecksums, b.RememberChecksums);
    EXPECT_EQ(a.Enable, b.Enable);
    EXPECT_EQ(a.Kind, b.Kind);
    EXPECT_EQ(a.Time, b.Time);
    EXPECT_EQ(a.Way, b.Way);
    EXPECT_EQ(a.OutputFileName1, b.OutputFileName1);
    EXPECT_EQ(a.OutputFileName2, b.OutputFileName2);
    EXPECT_EQ(a.FolderHistory, b.FolderHistory);
    EXPECT_EQ(a.FileNameHistory, b.FileNameHistory);
}

}  // namespace kelvane::test

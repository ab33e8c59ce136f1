#pragma once
// The heads layer: what one row's fields are. The row builder
// (engine/row_builder.h) asks this catalog for each chosen head's rule; the
// rules read the listed entry, the run's folder tree (heads/folder_tree.h)
// and the files beneath the walk's top.
//
// The heads on offer, their categories, and the dispatch from a head name to
// the rule that computes its value.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "heads/head_context.h"

namespace kelvane {

struct CapabilityFlags {
    bool isNT = true;
    bool existWSH = true;        // shortcut heads
    bool existDSOleFile = true;  // Office document heads
    bool cryptoLibrary = true;   // MD2, MD4, MD5, SHA, SHA256
};

struct HeadCategory {
    int number;
    const char* name;
    const char* openedBy;  // the first head of the category
};

// The eight categories of the add-head dialog, in number order.
const std::vector<HeadCategory>& HeadCategories();
// Whether the add-head dialog offers category `number` under these flags.
bool CategoryOffered(int number, const CapabilityFlags& flags);

// The ordered catalog (93 heads when every flag holds).
std::vector<std::string> BuildHeadCatalog(const CapabilityFlags& flags);
// The category of each catalog head (nearest opening head at or before it).
int CategoryOfHead(const std::vector<std::string>& catalog, std::size_t index);

// Every catalog head has a short name in lower-case ASCII as well ("name",
// "full-path", "md5", "office-title"), for command lines typed where
// Japanese cannot be shown or typed. The names never change; the settings
// keep the Japanese names.
// The short name of a catalog head; empty for any other name.
std::string_view AsciiHeadName(std::string_view name);
// The catalog head of a short name; none for any other text.
std::optional<std::string_view> HeadOfAsciiName(std::string_view asciiName);

// パス名, 基本パス名, ルートパス名: not in the catalog, still run as the
// heads they stand for.
bool IsLegacyHeadName(std::string_view name);

struct CatalogEntry;  // a row of the catalog (head_catalog.cpp)

// A head name resolved once per run to its rule.
struct HeadRule {
    const CatalogEntry* entry = nullptr;                // the catalog head (a legacy name's too)
    bool isOffice = false;                              // an Office head, in the catalog or not
    bool Empty() const { return !entry && !isOffice; }  // always an empty field
};

HeadRule ResolveHead(const std::string& name);
std::string EvaluateHead(const HeadRule& rule, const std::string& name, const EntryContext& ctx);

// The checksum kind of a checksum head; none for any other name.
std::optional<ChecksumKind> ChecksumKindOfHead(std::string_view name);
// Whether the head shows a folder's totals (the directory heads).
bool IsFolderTotalsHead(std::string_view name);

}  // namespace kelvane

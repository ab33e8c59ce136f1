#pragma once
// Every setting that drives a list run, each field named after its settings
// key, with its run-time companions.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane {

inline constexpr const char* kAppTitle = "ゾルテム";

inline constexpr const char* kKindCreation = "作成日時が(&A)";
inline constexpr const char* kKindLastWrite = "更新日時が(&A)";
inline constexpr const char* kKindLastAccess = "アクセス日時が(&A)";
inline constexpr const char* kTimeNone = "（なし）";
inline constexpr const char* kWayAfter = "以降のﾌｧｲﾙ(&T)";
inline constexpr const char* kWayBefore = "以前のﾌｧｲﾙ(&T)";

// The character encoding of the list file. System is the locale's code page;
// the others are fixed, for lists read by spreadsheets on other systems.
enum class ListTextEncoding { System, Utf8, Utf8Bom, Cp932, Utf16LeBom };

struct ListOptions {
    // Section "Settings".
    std::vector<std::string> Heads{"ファイル名", "パス名", "サイズ（バイト）", "更新日時"};
    std::string Folder;
    int SubdirChk = 0;
    std::string FileName;
    int UseTimeSymbol = 0;
    std::string WildCard = "*.*";
    int32_t ExclusionAttributes = 16;
    bool SearchCheckedAttributes = false;
    std::string CustomizedSeparater;
    int SeparaterChar = 0;
    bool Append = false;
    bool DoubleQuate = true;
    bool NotWriteHeader = false;
    ListTextEncoding ListEncoding = ListTextEncoding::System;
    // A value that begins with "=", "+", "-", "@", a tab or a CR gets a
    // leading "'" so that a spreadsheet does not take it for a formula.
    bool FormulaGuard = false;
    // Checksums of files provably unchanged since a run hashed them are
    // taken from the checksum memory instead of the files' bytes.
    bool RememberChecksums = false;
    // Section "CompareFileTime".
    bool Enable = false;
    std::string Kind = kKindLastWrite;
    std::string Time = kTimeNone;
    std::string Way = kWayAfter;

    // Run-time companions.
    std::string Separator = ",";  // before escape processing
    std::string ListFileName;
    bool KeepListFileName = false;
    std::string OutputFileName1;  // stored in "CompareFileTime"
    std::string OutputFileName2;
    std::vector<std::string> FolderHistory;    // newest first, at most 10
    std::vector<std::string> FileNameHistory;  // newest first, at most 10
};

// "ファイル名|パス名|" <-> heads; text after the last "|" is no head.
std::string JoinHeads(const std::vector<std::string>& heads);
std::vector<std::string> SplitHeads(const std::string& stored);

// The stored names of the encodings: "system", "utf-8", "utf-8-bom",
// "cp932", "utf-16le-bom". Parsing ignores the case of ASCII letters;
// another text gives nothing (stored text then reads as System).
const char* ListEncodingText(ListTextEncoding encoding);
std::optional<ListTextEncoding> ParseListEncoding(std::string_view text);

// Selecting a separator item (0 comma, 1 tab, 2 space, 3 the user string).
void mnuSep_Click(ListOptions& options, int index);
// Setting the user separator string.
void SetCustomizedSeparater(ListOptions& options, const std::string& text);
// Stepping the file-time filter's kind and direction texts.
void StepKind(ListOptions& options);
void StepWay(ListOptions& options);
// Flips bit 2^item of ExclusionAttributes.
void ToggleAttribute(ListOptions& options, int item);

}  // namespace kelvane

/*
 * Binds each head on offer to its short name, the capability group it belongs to and the rule that
 * computes its value, all in one static table. ResolveHead turns a head name into a HeadRule
 * through a hash index over that table, and EvaluateHead then runs the rule for one entry,
 * choosing the value function by the type held in the row's selector. Office heads leave this path
 * early: they are computed from the name alone, which also lets names outside the table work. The
 * capability flags only decide what is offered, so a name that is not offered still resolves and
 * evaluates.
 */
#include "heads/head_catalog.h"

#include <type_traits>
#include <unordered_map>
#include <variant>

#include "heads/name_heads.h"
#include "heads/office_heads.h"
#include "heads/security_heads.h"
#include "heads/shortcut_heads.h"
#include "heads/size_heads.h"
#include "heads/time_heads.h"
#include "heads/type_volume_heads.h"
#include "heads/version_heads.h"

namespace kelvane {
namespace {

// ResolveHead compares this prefix byte by byte, so its spelling must stay equal to the start of
// the Office names in the table.
constexpr std::string_view kOfficePrefix = "Office文書の";

// The capability a head depends on. It is consulted when heads or categories are listed, not when
// a name is resolved or evaluated.
enum class Group { Always, IsNT, WSH, Crypto, DSOleFile };

// A string of the version resource, by its key.
struct VersionString {
    // Kept apart from the head's name because the two can differ: the head "AssemblyVersion" reads
    // the key "Assembly Version", with a space.
    const char* key;
};
// An Office head: its name says which property.
struct OfficeHead {};

// What a head computes: the group's rule and which of its heads.
using HeadSelector =
    std::variant<NameHead, SizeHead, TimeHead, TypeVolumeHead, VersionString, VersionHead,
                 SecurityHead, ShortcutHead, ChecksumKind, OfficeHead>;

// Picks a text out of ctx.checksums and computes nothing itself, so the checksums of the entry
// must be in place before the row is evaluated.
std::string ChecksumHeadValue(ChecksumKind kind, const EntryContext& ctx) {
    if (ctx.entry.IsDirectory()) return {};
    // The enumerator's value is the index, so the order of ChecksumKind must agree with the order
    // of the slots in ChecksumTexts.
    const auto& text = ctx.checksums[static_cast<std::size_t>(kind)];
    // A slot without a text gives an empty field, the same as a directory does.
    return text ? *text : std::string();
}

}  // namespace

// Stands outside the unnamed namespace because the header declares it and HeadRule points to it.
// Other files can hold such a pointer but cannot look into the row.
struct CatalogEntry {
    // The key of the rule index, so it must be unique: emplace keeps the first row of a name and
    // would ignore a second one.
    const char* name;
    const char* asciiName;  // the short name the command line takes as well
    // Compared with the flags by GroupOffered when the catalog is built.
    Group group;
    // The type held here chooses the value function and the value itself chooses the head within
    // it. SizeHead::DirFiles, for example, leads to SizeHeadValue with DirFiles.
    HeadSelector selector;
};

namespace {

// The catalog in offer order; the dispatch of every catalog head.
const CatalogEntry kCatalog[] = {
    {"ファイル名", "name", Group::Always, NameHead::FileName},
    {"ファイル名（フルパス）", "full-path", Group::Always, NameHead::FullPath},
    {"ファイル名（相対パス）", "relative-path", Group::Always, NameHead::RelativePath},
    {"拡張子", "extension", Group::Always, NameHead::Extension},
    {"ディレクトリ名", "dir-name", Group::Always, NameHead::DirName},
    {"ディレクトリ名（フルパス）", "dir-full-path", Group::Always, NameHead::DirFullPath},
    {"基本ディレクトリ名", "base-dir-name", Group::Always, NameHead::BaseDirName},
    {"ルートディレクトリ名", "root-dir-name", Group::Always, NameHead::RootDirName},
    {"MS-DOSファイル名", "dos-name", Group::Always, NameHead::DosName},
    {"MS-DOSファイル名（フルパス）", "dos-full-path", Group::Always, NameHead::DosFullPath},
    {"サイズ（バイト）", "size", Group::Always, SizeHead::Size},
    {"ディスク上のサイズ（バイト）", "size-on-disk", Group::Always, SizeHead::SizeOnDisk},
    {"ディレクトリのサイズ（バイト）", "dir-size", Group::Always, SizeHead::DirSize},
    {"ディレクトリの全サイズ（バイト）", "dir-total-size", Group::Always, SizeHead::DirTotalSize},
    {"ディレクトリ内のファイル数", "dir-files", Group::Always, SizeHead::DirFiles},
    {"ディレクトリ内の全ファイル数", "dir-total-files", Group::Always, SizeHead::DirTotalFiles},
    {"ディレクトリ内のディレクトリ数", "dir-dirs", Group::Always, SizeHead::DirDirs},
    {"ディレクトリ内の全ディレクトリ数", "dir-total-dirs", Group::Always, SizeHead::DirTotalDirs},
    {"圧縮されたサイズ（バイト）", "compressed-size", Group::IsNT, SizeHead::CompressedSize},
    {"作成日時", "created", Group::Always, TimeHead::Created},
    {"更新日時", "modified", Group::Always, TimeHead::Modified},
    {"アクセス日", "accessed", Group::Always, TimeHead::Accessed},
    {"属性", "attributes", Group::Always, TimeHead::Attributes},
    {"ファイルの種類", "type", Group::Always, TypeVolumeHead::FileType},
    {"ドライブレター", "drive-letter", Group::Always, NameHead::DriveLetter},
    {"ボリューム名", "volume-name", Group::Always, TypeVolumeHead::VolumeName},
    {"ボリュームシリアル番号", "volume-serial", Group::Always, TypeVolumeHead::VolumeSerial},
    {"会社名", "version-company", Group::Always, VersionString{"CompanyName"}},
    {"説明", "version-description", Group::Always, VersionString{"FileDescription"}},
    {"ファイルバージョン", "version-file-version", Group::Always, VersionString{"FileVersion"}},
    {"内部名", "version-internal-name", Group::Always, VersionString{"InternalName"}},
    {"著作権", "version-copyright", Group::Always, VersionString{"LegalCopyright"}},
    {"正式ファイル名", "version-original-name", Group::Always, VersionString{"OriginalFilename"}},
    {"製品名", "version-product-name", Group::Always, VersionString{"ProductName"}},
    {"製品バージョン", "version-product-version", Group::Always, VersionString{"ProductVersion"}},
    {"コメント", "version-comments", Group::Always, VersionString{"Comments"}},
    {"商標", "version-trademarks", Group::Always, VersionString{"LegalTrademarks"}},
    {"プライベートビルド情報", "version-private-build", Group::Always,
     VersionString{"PrivateBuild"}},
    {"スペシャルビルド情報", "version-special-build", Group::Always, VersionString{"SpecialBuild"}},
    {"LegalTrademarks1", "version-trademarks1", Group::Always, VersionString{"LegalTrademarks1"}},
    {"LegalTrademarks2", "version-trademarks2", Group::Always, VersionString{"LegalTrademarks2"}},
    {"AssemblyVersion", "version-assembly", Group::Always, VersionString{"Assembly Version"}},
    {"言語", "version-language", Group::Always, VersionHead::Language},
    {"ファイルフラッグ", "version-file-flags", Group::Always, VersionHead::FileFlags},
    {"ファイルOS", "version-file-os", Group::Always, VersionHead::FileOs},
    {"ファイルタイプ", "version-file-type", Group::Always, VersionHead::FileType},
    {"セキュリティの所有者", "owner", Group::IsNT, SecurityHead::Owner},
    {"セキュリティのプライマリグループ", "group", Group::IsNT, SecurityHead::Group},
    {"ショートカットのリンク先", "shortcut-target", Group::WSH, ShortcutHead::Target},
    {"ショートカットの引数", "shortcut-arguments", Group::WSH, ShortcutHead::Arguments},
    {"ショートカットのコメント", "shortcut-comment", Group::WSH, ShortcutHead::Description},
    {"ショートカットのショートカットキー", "shortcut-hotkey", Group::WSH, ShortcutHead::Hotkey},
    {"ショートカットの実行時の大きさ", "shortcut-window", Group::WSH, ShortcutHead::WindowStyle},
    {"ショートカットの作業フォルダ", "shortcut-working-folder", Group::WSH,
     ShortcutHead::WorkingFolder},
    {"ショートカットのアイコン", "shortcut-icon", Group::WSH, ShortcutHead::IconLocation},
    {"CRC16", "crc16", Group::Always, ChecksumKind::CRC16},
    {"CRC32", "crc32", Group::Always, ChecksumKind::CRC32},
    {"MD2", "md2", Group::Crypto, ChecksumKind::MD2},
    {"MD4", "md4", Group::Crypto, ChecksumKind::MD4},
    {"MD5", "md5", Group::Crypto, ChecksumKind::MD5},
    {"SHA", "sha1", Group::Crypto, ChecksumKind::SHA},
    {"SHA256", "sha256", Group::Crypto, ChecksumKind::SHA256},
    {"Office文書のアプリケーション", "office-application", Group::DSOleFile, OfficeHead{}},
    {"Office文書のタイトル", "office-title", Group::DSOleFile, OfficeHead{}},
    {"Office文書のサブタイトル", "office-subject", Group::DSOleFile, OfficeHead{}},
    {"Office文書の作成者", "office-author", Group::DSOleFile, OfficeHead{}},
    {"Office文書の管理者", "office-manager", Group::DSOleFile, OfficeHead{}},
    {"Office文書の会社名", "office-company", Group::DSOleFile, OfficeHead{}},
    {"Office文書の分類", "office-category", Group::DSOleFile, OfficeHead{}},
    {"Office文書のキーワード", "office-keywords", Group::DSOleFile, OfficeHead{}},
    {"Office文書のコメント", "office-comments", Group::DSOleFile, OfficeHead{}},
    {"Office文書のテンプレート", "office-template", Group::DSOleFile, OfficeHead{}},
    {"Office文書の作成日時", "office-created", Group::DSOleFile, OfficeHead{}},
    {"Office文書の印刷日", "office-printed", Group::DSOleFile, OfficeHead{}},
    {"Office文書の保存日", "office-saved", Group::DSOleFile, OfficeHead{}},
    {"Office文書の更新者", "office-last-author", Group::DSOleFile, OfficeHead{}},
    {"Office文書の改訂番号", "office-revision", Group::DSOleFile, OfficeHead{}},
    {"Office文書の編集時間", "office-edit-time", Group::DSOleFile, OfficeHead{}},
    {"Office文書のスライド数", "office-slides", Group::DSOleFile, OfficeHead{}},
    {"Office文書のページ数", "office-pages", Group::DSOleFile, OfficeHead{}},
    {"Office文書の段落", "office-paragraphs", Group::DSOleFile, OfficeHead{}},
    {"Office文書の行数", "office-lines", Group::DSOleFile, OfficeHead{}},
    {"Office文書の単語数", "office-words", Group::DSOleFile, OfficeHead{}},
    {"Office文書の文字数", "office-characters", Group::DSOleFile, OfficeHead{}},
    {"Office文書の文字数（スペースを含む）", "office-characters-with-spaces", Group::DSOleFile,
     OfficeHead{}},
    {"Office文書のバイト", "office-bytes", Group::DSOleFile, OfficeHead{}},
    {"Office文書のメモ", "office-notes", Group::DSOleFile, OfficeHead{}},
    {"Office文書の非表示スライドの数", "office-hidden-slides", Group::DSOleFile, OfficeHead{}},
    {"Office文書のマルチメディアクリップの数", "office-media-clips", Group::DSOleFile,
     OfficeHead{}},
    {"Office文書のプレゼンテーションの形式", "office-presentation-format", Group::DSOleFile,
     OfficeHead{}},
    {"Office文書のプレゼンテーションメモ", "office-presentation-notes", Group::DSOleFile,
     OfficeHead{}},
    {"Office文書のマクロ", "office-macros", Group::DSOleFile, OfficeHead{}},
    {"Office文書のカスタムプロパティ", "office-custom-properties", Group::DSOleFile, OfficeHead{}},
};

// An alias for a catalog head. catalogName must match a name in kCatalog exactly, since RuleIndex
// looks it up with at(), which throws when the name is not there.
struct LegacyName {
    const char* name;
    const char* catalogName;
};
// These names resolve to the very row of their catalog head, so "基本パス名" ends at
// NameHead::BaseDirName without a rule of its own.
const LegacyName kLegacyNames[] = {
    {"パス名", "ディレクトリ名（フルパス）"},
    {"基本パス名", "基本ディレクトリ名"},
    {"ルートパス名", "ルートディレクトリ名"},
};

// The categories of the add-head dialog; each is offered with the group of
// its heads.
struct CategoryEntry {
    HeadCategory category;
    Group group;
};
// The third text of each row must equal a name in kCatalog, because CategoryOfHead recognises the
// start of a category by that text alone. HeadCategories hands the rows out in this order.
const CategoryEntry kCategories[] = {
    {{0, "パス", "ファイル名"}, Group::Always},
    {{1, "一般的な情報", "サイズ（バイト）"}, Group::Always},
    {{2, "ドライブ", "ドライブレター"}, Group::Always},
    {{3, "バージョン情報", "会社名"}, Group::Always},
    {{4, "セキュリティ", "セキュリティの所有者"}, Group::Always},
    {{5, "ショートカット", "ショートカットのリンク先"}, Group::WSH},
    {{6, "CRC、ハッシュ値", "CRC16"}, Group::Always},
    {{7, "Office文章", "Office文書のアプリケーション"}, Group::DSOleFile},
};

// The single place where a group is matched with its flag; the listing of heads and of categories
// both go through it.
bool GroupOffered(Group group, const CapabilityFlags& flags) {
    switch (group) {
        case Group::Always:
            return true;
        case Group::IsNT:
            return flags.isNT;
        case Group::WSH:
            return flags.existWSH;
        case Group::Crypto:
            return flags.cryptoLibrary;
        case Group::DSOleFile:
            return flags.existDSOleFile;
    }
    // Reached only by a value outside the enumerators, as each of them returns above; such a group
    // counts as not offered.
    return false;
}

// Built on the first call and shared afterwards; C++ runs the initialiser of a local static once
// even when several threads arrive together. The keys are views of string literals and the values
// point into kCatalog, so both stay valid for the whole run.
const std::unordered_map<std::string_view, const CatalogEntry*>& RuleIndex() {
    static const auto index = [] {
        std::unordered_map<std::string_view, const CatalogEntry*> m;
        for (const auto& e : kCatalog) m.emplace(e.name, &e);
        // Has to follow the catalog loop, because at() finds the target row only once it has been
        // entered.
        for (const auto& l : kLegacyNames) m.emplace(l.name, m.at(l.catalogName));
        return m;
    }();
    return index;
}

}  // namespace

// Copies the categories out without their group, once, so the reference stays the same from call
// to call. Ask CategoryOffered whether one of them is to be shown.
const std::vector<HeadCategory>& HeadCategories() {
    static const std::vector<HeadCategory> categories = [] {
        std::vector<HeadCategory> out;
        for (const auto& c : kCategories) out.push_back(c.category);
        return out;
    }();
    return categories;
}

bool CategoryOffered(int number, const CapabilityFlags& flags) {
    for (const auto& c : kCategories)
        if (c.category.number == number) return GroupOffered(c.group, flags);
    // A number that no category has is not offered.
    return false;
}

// Keeps the order of the table, on which CategoryOfHead relies. With only cryptoLibrary off, the
// five heads from MD2 to SHA256 drop out and 93 become 88; CRC16 and CRC32 stay, being in
// Group::Always.
std::vector<std::string> BuildHeadCatalog(const CapabilityFlags& flags) {
    std::vector<std::string> out;
    for (const auto& e : kCatalog)
        if (GroupOffered(e.group, flags)) out.emplace_back(e.name);
    return out;
}

// Walks from the start up to index and keeps the last category opened on the way. In the full
// catalog "サイズ（バイト）" at index 10 opens category 1, so "属性" at index 22 is in 1, while index 9 is
// still in 0.
int CategoryOfHead(const std::vector<std::string>& catalog, std::size_t index) {
    // Category 0 is the starting value, so heads ahead of the first other opening head belong to
    // it, and an empty catalog gives 0 too.
    int category = 0;
    // The bound includes index itself, so an opening head falls into the category it opens. An
    // index past the end gives the category of the last head.
    for (std::size_t i = 0; i <= index && i < catalog.size(); ++i)
        for (const auto& c : kCategories)
            if (catalog[i] == c.category.openedBy && c.category.number != 0)
                category = c.category.number;
    return category;
}

// Searches the table and not RuleIndex, so a legacy name gives an empty view although it resolves
// to a row.
std::string_view AsciiHeadName(std::string_view name) {
    for (const auto& e : kCatalog)
        if (name == e.name) return e.asciiName;
    return {};
}

// The match is exact, case included: "md5" is found and "MD5" is not.
std::optional<std::string_view> HeadOfAsciiName(std::string_view asciiName) {
    for (const auto& e : kCatalog)
        if (asciiName == e.asciiName) return e.name;
    return std::nullopt;
}

bool IsLegacyHeadName(std::string_view name) {
    for (const auto& l : kLegacyNames)
        if (name == l.name) return true;
    return false;
}

// Looks in the index first and falls back to the Office prefix. An Office head of the catalog
// therefore carries both entry and isOffice, one outside it only isOffice.
HeadRule ResolveHead(const std::string& name) {
    HeadRule rule;
    const auto& index = RuleIndex();
    if (auto it = index.find(name); it != index.end()) {
        rule.entry = it->second;
        rule.isOffice = std::holds_alternative<OfficeHead>(it->second->selector);
        return rule;
    }
    // Only a name that is none of the catalog's is tried as an Office head.
    rule.isOffice = name.compare(0, kOfficePrefix.size(), kOfficePrefix) == 0;
    // When the prefix does not match either, the rule is Empty() and EvaluateHead gives an empty
    // field for it.
    return rule;
}

std::string EvaluateHead(const HeadRule& rule, const std::string& name, const EntryContext& ctx) {
    // Must come before the visit: a catalog Office head has an entry as well, but its selector
    // says nothing about which property is meant, so the name is passed on.
    if (rule.isOffice) return OfficeHeadValue(name.c_str(), ctx);
    if (!rule.entry) return {};
    // The lambda takes head by value, so decltype(head) is the plain type that the is_same_v tests
    // below compare with.
    return std::visit(
        [&](auto head) -> std::string {
            using T = decltype(head);
            // if constexpr drops the branches of the other types, which would not compile with
            // this head. A new selector type needs its own branch, or the last else gives an empty
            // field for it.
            if constexpr (std::is_same_v<T, NameHead>)
                return NameHeadValue(head, ctx);
            else if constexpr (std::is_same_v<T, SizeHead>)
                return SizeHeadValue(head, ctx);
            else if constexpr (std::is_same_v<T, TimeHead>)
                return TimeHeadValue(head, ctx);
            else if constexpr (std::is_same_v<T, TypeVolumeHead>)
                return TypeVolumeHeadValue(head, ctx);
            else if constexpr (std::is_same_v<T, VersionString>)
                return VersionStringValue(head.key, ctx);
            else if constexpr (std::is_same_v<T, VersionHead>)
                return VersionHeadValue(head, ctx);
            else if constexpr (std::is_same_v<T, SecurityHead>)
                return SecurityHeadValue(head, ctx);
            else if constexpr (std::is_same_v<T, ShortcutHead>)
                return ShortcutHeadValue(head, ctx);
            else if constexpr (std::is_same_v<T, ChecksumKind>)
                return ChecksumHeadValue(head, ctx);
            else
                return {};  // OfficeHead: isOffice is set
        },
        rule.entry->selector);
}

// Tells by the type held in the selector, so no list of checksum names has to be kept here.
std::optional<ChecksumKind> ChecksumKindOfHead(std::string_view name) {
    if (auto it = RuleIndex().find(name); it != RuleIndex().end())
        if (const auto* kind = std::get_if<ChecksumKind>(&it->second->selector)) return *kind;
    return std::nullopt;
}

// Works by exclusion: of the nine size heads in the catalog, the six directory heads remain. A new
// SizeHead counts as a folder head unless it is excluded here too.
bool IsFolderTotalsHead(std::string_view name) {
    if (auto it = RuleIndex().find(name); it != RuleIndex().end())
        if (const auto* head = std::get_if<SizeHead>(&it->second->selector))
            return *head != SizeHead::Size && *head != SizeHead::SizeOnDisk &&
                   *head != SizeHead::CompressedSize;
    return false;
}

}  // namespace kelvane

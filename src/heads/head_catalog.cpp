#include "heads/head_catalog.h"

#include <unordered_map>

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

constexpr std::string_view kOfficePrefix = "Office文書の";

enum class Group { Always, IsNT, WSH, Crypto, DSOleFile };

struct CatalogEntry {
    const char* name;
    Group group;
    HeadRule::Fn fn;
    int selector;
    const char* key;
};

std::string ChecksumHeadValue(int selector, const char*, const EntryContext& ctx) {
    if (ctx.entry.IsDirectory()) return {};
    const auto& text = ctx.checksums[static_cast<std::size_t>(selector)];
    return text ? *text : std::string();
}

// The catalog in offer order; the dispatch of every catalog head.
const CatalogEntry kCatalog[] = {
    {"ファイル名", Group::Always, NameHeadValue, kHeadFileName, nullptr},
    {"ファイル名（フルパス）", Group::Always, NameHeadValue, kHeadFullPath, nullptr},
    {"ファイル名（相対パス）", Group::Always, NameHeadValue, kHeadRelativePath, nullptr},
    {"拡張子", Group::Always, NameHeadValue, kHeadExtension, nullptr},
    {"ディレクトリ名", Group::Always, NameHeadValue, kHeadDirName, nullptr},
    {"ディレクトリ名（フルパス）", Group::Always, NameHeadValue, kHeadDirFullPath, nullptr},
    {"基本ディレクトリ名", Group::Always, NameHeadValue, kHeadBaseDirName, nullptr},
    {"ルートディレクトリ名", Group::Always, NameHeadValue, kHeadRootDirName, nullptr},
    {"MS-DOSファイル名", Group::Always, NameHeadValue, kHeadDosName, nullptr},
    {"MS-DOSファイル名（フルパス）", Group::Always, NameHeadValue, kHeadDosFullPath, nullptr},
    {"サイズ（バイト）", Group::Always, SizeHeadValue, kHeadSize, nullptr},
    {"ディスク上のサイズ（バイト）", Group::Always, SizeHeadValue, kHeadSizeOnDisk, nullptr},
    {"ディレクトリのサイズ（バイト）", Group::Always, SizeHeadValue, kHeadDirSize, nullptr},
    {"ディレクトリの全サイズ（バイト）", Group::Always, SizeHeadValue, kHeadDirTotalSize, nullptr},
    {"ディレクトリ内のファイル数", Group::Always, SizeHeadValue, kHeadDirFiles, nullptr},
    {"ディレクトリ内の全ファイル数", Group::Always, SizeHeadValue, kHeadDirTotalFiles, nullptr},
    {"ディレクトリ内のディレクトリ数", Group::Always, SizeHeadValue, kHeadDirDirs, nullptr},
    {"ディレクトリ内の全ディレクトリ数", Group::Always, SizeHeadValue, kHeadDirTotalDirs, nullptr},
    {"圧縮されたサイズ（バイト）", Group::IsNT, SizeHeadValue, kHeadCompressedSize, nullptr},
    {"作成日時", Group::Always, TimeHeadValue, kHeadCreated, nullptr},
    {"更新日時", Group::Always, TimeHeadValue, kHeadModified, nullptr},
    {"アクセス日", Group::Always, TimeHeadValue, kHeadAccessed, nullptr},
    {"属性", Group::Always, TimeHeadValue, kHeadAttributes, nullptr},
    {"ファイルの種類", Group::Always, TypeVolumeHeadValue, kHeadFileType, nullptr},
    {"ドライブレター", Group::Always, NameHeadValue, kHeadDriveLetter, nullptr},
    {"ボリューム名", Group::Always, TypeVolumeHeadValue, kHeadVolumeName, nullptr},
    {"ボリュームシリアル番号", Group::Always, TypeVolumeHeadValue, kHeadVolumeSerial, nullptr},
    {"会社名", Group::Always, VersionHeadValue, 0, "CompanyName"},
    {"説明", Group::Always, VersionHeadValue, 0, "FileDescription"},
    {"ファイルバージョン", Group::Always, VersionHeadValue, 0, "FileVersion"},
    {"内部名", Group::Always, VersionHeadValue, 0, "InternalName"},
    {"著作権", Group::Always, VersionHeadValue, 0, "LegalCopyright"},
    {"正式ファイル名", Group::Always, VersionHeadValue, 0, "OriginalFilename"},
    {"製品名", Group::Always, VersionHeadValue, 0, "ProductName"},
    {"製品バージョン", Group::Always, VersionHeadValue, 0, "ProductVersion"},
    {"コメント", Group::Always, VersionHeadValue, 0, "Comments"},
    {"商標", Group::Always, VersionHeadValue, 0, "LegalTrademarks"},
    {"プライベートビルド情報", Group::Always, VersionHeadValue, 0, "PrivateBuild"},
    {"スペシャルビルド情報", Group::Always, VersionHeadValue, 0, "SpecialBuild"},
    {"LegalTrademarks1", Group::Always, VersionHeadValue, 0, "LegalTrademarks1"},
    {"LegalTrademarks2", Group::Always, VersionHeadValue, 0, "LegalTrademarks2"},
    {"AssemblyVersion", Group::Always, VersionHeadValue, 0, "Assembly Version"},
    {"言語", Group::Always, VersionHeadValue, 1, nullptr},
    {"ファイルフラッグ", Group::Always, VersionHeadValue, 2, nullptr},
    {"ファイルOS", Group::Always, VersionHeadValue, 3, nullptr},
    {"ファイルタイプ", Group::Always, VersionHeadValue, 4, nullptr},
    {"セキュリティの所有者", Group::IsNT, SecurityHeadValue, 0, nullptr},
    {"セキュリティのプライマリグループ", Group::IsNT, SecurityHeadValue, 1, nullptr},
    {"ショートカットのリンク先", Group::WSH, ShortcutHeadValue, 0, nullptr},
    {"ショートカットの引数", Group::WSH, ShortcutHeadValue, 1, nullptr},
    {"ショートカットのコメント", Group::WSH, ShortcutHeadValue, 2, nullptr},
    {"ショートカットのショートカットキー", Group::WSH, ShortcutHeadValue, 3, nullptr},
    {"ショートカットの実行時の大きさ", Group::WSH, ShortcutHeadValue, 4, nullptr},
    {"ショートカットの作業フォルダ", Group::WSH, ShortcutHeadValue, 5, nullptr},
    {"ショートカットのアイコン", Group::WSH, ShortcutHeadValue, 6, nullptr},
    {"CRC16", Group::Always, ChecksumHeadValue, int(ChecksumKind::CRC16), nullptr},
    {"CRC32", Group::Always, ChecksumHeadValue, int(ChecksumKind::CRC32), nullptr},
    {"MD2", Group::Crypto, ChecksumHeadValue, int(ChecksumKind::MD2), nullptr},
    {"MD4", Group::Crypto, ChecksumHeadValue, int(ChecksumKind::MD4), nullptr},
    {"MD5", Group::Crypto, ChecksumHeadValue, int(ChecksumKind::MD5), nullptr},
    {"SHA", Group::Crypto, ChecksumHeadValue, int(ChecksumKind::SHA), nullptr},
    {"Office文書のアプリケーション", Group::DSOleFile, nullptr, 0, nullptr},
    {"Office文書のタイトル", Group::DSOleFile, nullptr, 0, nullptr},
    {"Office文書のサブタイトル", Group::DSOleFile, nullptr, 0, nullptr},
    {"Office文書の作成者", Group::DSOleFile, nullptr, 0, nullptr},
    {"Office文書の管理者", Group::DSOleFile, nullptr, 0, nullptr},
    {"Office文書の会社名", Group::DSOleFile, nullptr, 0, nullptr},
    {"Office文書の分類", Group::DSOleFile, nullptr, 0, nullptr},
    {"Office文書のキーワード", Group::DSOleFile, nullptr, 0, nullptr},
    {"Office文書のコメント", Group::DSOleFile, nullptr, 0, nullptr},
    {"Office文書のテンプレート", Group::DSOleFile, nullptr, 0, nullptr},
    {"Office文書の作成日時", Group::DSOleFile, nullptr, 0, nullptr},
    {"Office文書の印刷日", Group::DSOleFile, nullptr, 0, nullptr},
    {"Office文書の保存日", Group::DSOleFile, nullptr, 0, nullptr},
    {"Office文書の更新者", Group::DSOleFile, nullptr, 0, nullptr},
    {"Office文書の改訂番号", Group::DSOleFile, nullptr, 0, nullptr},
    {"Office文書の編集時間", Group::DSOleFile, nullptr, 0, nullptr},
    {"Office文書のスライド数", Group::DSOleFile, nullptr, 0, nullptr},
    {"Office文書のページ数", Group::DSOleFile, nullptr, 0, nullptr},
    {"Office文書の段落", Group::DSOleFile, nullptr, 0, nullptr},
    {"Office文書の行数", Group::DSOleFile, nullptr, 0, nullptr},
    {"Office文書の単語数", Group::DSOleFile, nullptr, 0, nullptr},
    {"Office文書の文字数", Group::DSOleFile, nullptr, 0, nullptr},
    {"Office文書の文字数（スペースを含む）", Group::DSOleFile, nullptr, 0, nullptr},
    {"Office文書のバイト", Group::DSOleFile, nullptr, 0, nullptr},
    {"Office文書のメモ", Group::DSOleFile, nullptr, 0, nullptr},
    {"Office文書の非表示スライドの数", Group::DSOleFile, nullptr, 0, nullptr},
    {"Office文書のマルチメディアクリップの数", Group::DSOleFile, nullptr, 0, nullptr},
    {"Office文書のプレゼンテーションの形式", Group::DSOleFile, nullptr, 0, nullptr},
    {"Office文書のプレゼンテーションメモ", Group::DSOleFile, nullptr, 0, nullptr},
    {"Office文書のマクロ", Group::DSOleFile, nullptr, 0, nullptr},
    {"Office文書のカスタムプロパティ", Group::DSOleFile, nullptr, 0, nullptr},
};

struct LegacyName {
    const char* name;
    const char* catalogName;
};
const LegacyName kLegacyNames[] = {
    {"パス名", "ディレクトリ名（フルパス）"},
    {"基本パス名", "基本ディレクトリ名"},
    {"ルートパス名", "ルートディレクトリ名"},
};

const std::vector<HeadCategory> kCategories = {
    {0, "パス", "ファイル名"},
    {1, "一般的な情報", "サイズ（バイト）"},
    {2, "ドライブ", "ドライブレター"},
    {3, "バージョン情報", "会社名"},
    {4, "セキュリティ", "セキュリティの所有者"},
    {5, "ショートカット", "ショートカットのリンク先"},
    {6, "CRC、ハッシュ値", "CRC16"},
    {7, "Office文章", "Office文書のアプリケーション"},
};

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
    return false;
}

const std::unordered_map<std::string_view, const CatalogEntry*>& RuleIndex() {
    static const auto index = [] {
        std::unordered_map<std::string_view, const CatalogEntry*> m;
        for (const auto& e : kCatalog) m.emplace(e.name, &e);
        for (const auto& l : kLegacyNames) m.emplace(l.name, m.at(l.catalogName));
        return m;
    }();
    return index;
}

}  // namespace

const std::vector<HeadCategory>& HeadCategories() { return kCategories; }

bool CategoryOffered(int number, const CapabilityFlags& flags) {
    if (number == 5) return flags.existWSH;
    if (number == 7) return flags.existDSOleFile;
    return number >= 0 && number <= 7;
}

std::vector<std::string> BuildHeadCatalog(const CapabilityFlags& flags) {
    std::vector<std::string> out;
    for (const auto& e : kCatalog)
        if (GroupOffered(e.group, flags)) out.emplace_back(e.name);
    return out;
}

int CategoryOfHead(const std::vector<std::string>& catalog, std::size_t index) {
    int category = 0;
    for (std::size_t i = 0; i <= index && i < catalog.size(); ++i)
        for (const auto& c : kCategories)
            if (catalog[i] == c.openedBy && c.number != 0) category = c.number;
    return category;
}

bool IsLegacyHeadName(std::string_view name) {
    for (const auto& l : kLegacyNames)
        if (name == l.name) return true;
    return false;
}

HeadRule ResolveHead(const std::string& name) {
    HeadRule rule;
    const auto& index = RuleIndex();
    if (auto it = index.find(name); it != index.end() && it->second->fn) {
        rule.fn = it->second->fn;
        rule.selector = it->second->selector;
        rule.key = it->second->key;
        return rule;
    }
    // Only a name that is none of the named rules is tried as an Office head.
    if (name.compare(0, kOfficePrefix.size(), kOfficePrefix) == 0) {
        rule.fn = OfficeHeadValue;
        rule.isOffice = true;
    }
    return rule;
}

std::string EvaluateHead(const HeadRule& rule, const std::string& name, const EntryContext& ctx) {
    if (!rule.fn) return {};
    return rule.fn(rule.selector, rule.isOffice ? name.c_str() : rule.key, ctx);
}

int ChecksumKindOfHead(std::string_view name) {
    static const char* const names[] = {"CRC16", "CRC32", "MD2", "MD4", "MD5", "SHA"};
    for (int i = 0; i < 6; ++i)
        if (name == names[i]) return i;
    return -1;
}

}  // namespace kelvane

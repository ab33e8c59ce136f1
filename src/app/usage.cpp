// The text of "kelvane --help": one row per switch, in English and Japanese.
#include <cstddef>
#include <string>

#include "app/command_line.h"

namespace kelvane {
namespace {

// One line of the switch table: the form goes into the left column, and one of the two
// descriptions beside it.
struct UsageRow {
    const char* form;  // the switch as typed, with its value
    const char* english;
    const char* japanese;
};

// Rows are printed in this order. Each needs both descriptions, English first, because the fields
// are filled by position and UsageText picks one by language without checking for a missing text.
constexpr UsageRow kRows[] = {
    {"/a, /auto", "unattended: make the list at the end and exit",
     "自動モード: 最後にリストを作成して終了"},
    {"/a-, /auto-", "not unattended", "自動モードにしない"},
    {"/f, /folder FOLDER", "the folder to list", "リストを作成するフォルダ"},
    {"/b, /subfolder", "include the subfolders (/b-, /subfolder-: do not)",
     "サブディレクトリも検索する (/b-, /subfolder-: しない)"},
    {"/l, /list FILE", "the list file", "リストを出力するファイル"},
    {"/t", "the list file name is a date/time pattern (/t-: not)",
     "ファイル名に日時記号を使う (/t-: 使わない)"},
    {"/w, /wildcard PATTERNS", "name patterns, ';' between, then '|' and exclusions",
     "検索ファイル名 (「;」で区切り、「|」の後は除外)"},
    {"/d, /delimiter TEXT", "field separator of this session (\\t tab, \\s space)",
     "この実行の区切り文字 (\\t タブ、\\s スペース)"},
    {"/r, /attr NUMBER", "attribute mask (1 read-only, 2 hidden, 16 folder)",
     "無視する属性 (1 読み取り専用、2 隠し、16 ディレクトリ)"},
    {"/s, /setting FILE", "load a setting file", "設定ファイルを読み込む"},
    {"/m, /make", "make the list now", "その時点でリストを作成する"},
    {"/o, /tool NAME|NUMBER", "start a registered tool (0: open the last list)",
     "登録したツールを起動する (0: 最後のリストを開く)"},
    {"/ff", "keep the list file name resolved first (/ff-: not)",
     "最初に決まったファイル名に書き続ける (/ff-: しない)"},
    {"/p, /append", "append to the list file (/p-, /append-: replace)",
     "リストを追加保存する (/p-, /append-: 上書きする)"},
    {"/h", "write no header row (/h-: write one)", "ヘッダを書き込まない (/h-: 書き込む)"},
    {"/e, /encoding NAME", "system, utf-8, utf-8-bom, cp932 or utf-16le-bom",
     "文字コード: system, utf-8, utf-8-bom, cp932, utf-16le-bom"},
    {"/c, /heads NAMES", "the heads of this run, '|' after each (see --heads)",
     "この実行の項目 (項目名の後に「|」、--heads を参照)"},
    {"/k", "remember checksums between runs (/k-: do not)", "チェックサムを記憶する (/k-: しない)"},
    {"--help, -h, /?", "show this help and exit", "このヘルプを表示して終了"},
    {"--version", "show the version and exit", "バージョンを表示して終了"},
    {"--heads", "list the names of the heads and exit", "項目名の一覧を表示して終了"},
    {"--forget-checksums", "empty the memory of checksums (/k) and exit",
     "記憶したチェックサム (/k) をすべて消して終了"},
};

// Width of the left column in characters, including the two-space indent. The longest form now,
// "/w, /wildcard PATTERNS", takes 2 + 22 = 24, which leaves one space before its description.
constexpr std::size_t kFormWidth = 25;

}  // namespace

// Builds the whole help as one string and prints nothing itself: the usage lines, an introduction,
// the switch table, then notes with the exit codes and an example.
std::string UsageText(bool japanese) {
    std::string out;
    out +=
        japanese ? "使い方: kelvane [スイッチ [値]]...\n" : "Usage: kelvane [switch [value]]...\n";
    // Shared by both languages, so it holds only what is typed. The seven spaces line up with the
    // command name after the English "Usage: ".
    out +=
        "       kelvane --help | -h | /?\n       kelvane --version\n       kelvane --heads\n"
        "       kelvane --forget-checksums\n\n";
    // The limit of ten arguments is written out here in both languages and again in the exit
    // status text below, so a change to it touches four places.
    out += japanese
               ? "フォルダのファイルの一覧をテキストファイルに書き出します。スイッチがなく画面が\n"
                 "使えるときはメインウィンドウを開きます。引数は 10 個まで読み、スイッチは大文字\n"
                 "と小文字を区別せず、左から順に実行します。\n\n"
               : "Writes the list of the files of a folder into a text file. Without switches,\n"
                 "where a display can be reached, the main window opens. At most ten arguments\n"
                 "are read; switches ignore letter case and act from left to right.\n\n";
    for (const auto& row : kRows) {
        std::string form = std::string("  ") + row.form;
        // "/a, /auto" is 11 characters with its indent and gets 14 spaces. A form of 25 or more
        // gets two spaces instead; without that case the unsigned subtraction would wrap round for
        // a longer one and ask for a huge string.
        form += form.size() < kFormWidth ? std::string(kFormWidth - form.size(), ' ') : "  ";
        out += form + (japanese ? row.japanese : row.english) + "\n";
    }
    // The codes described here are the ones ExitStatus returns, so the two must be changed
    // together, in both languages. Backslashes are doubled for the compiler and print as one.
    out += japanese
               ? "\n相対パスは現在のフォルダからのパスです。シェルに対しては * | ; \\ を含む値を\n"
                 "引用符で囲んでください。\n"
                 "終了コード: 0 すべてのリストを作成できた、1 失敗があった、\n"
                 "2 何も行わなかった（/auto が 11 個目以降の引数にあった、または /auto と\n"
                 "スイッチでない /xxx があった）、3 リストは作成したが読めない項目があった。\n"
                 "例: kelvane /folder ~/docs /subfolder /list docs.csv /auto\n"
                 "詳しくは man kelvane を見てください。\n"
               : "\nRelative paths are taken from the current folder. Quote values that hold\n"
                 "* | ; or \\ for the shell.\n"
                 "Exit status: 0 every list was written completely, 1 something failed,\n"
                 "2 nothing was done (/auto came after the tenth argument, or came with a\n"
                 "mistyped /switch), 3 the list was written but some entries could not be read.\n"
                 "Example: kelvane /folder ~/docs /subfolder /list docs.csv /auto\n"
                 "See man kelvane for more.\n";
    return out;
}

}  // namespace kelvane

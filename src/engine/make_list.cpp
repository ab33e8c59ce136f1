#include "engine/make_list.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include "cache/checksum_memory.h"
#include "checksum/checksum_set.h"
#include "engine/file_filters.h"
#include "engine/folder_listing.h"
#include "engine/history.h"
#include "engine/list_format.h"
#include "engine/path_checks.h"
#include "engine/row_builder.h"
#include "engine/row_pipeline.h"
#include "engine/time_symbol_file_name.h"
#include "heads/head_catalog.h"
#include "heads/name_heads.h"
#include "heads/size_heads.h"
#include "heads/type_volume_heads.h"
#include "heads/version_heads.h"
#include "os/directory_search.h"
#include "os/entry_list.h"
#include "os/file_operations.h"
#include "os/output_file.h"
#include "os/time_zone.h"
#include "text/date_text.h"

namespace kelvane {
namespace {

constexpr const char* kNotCompleted = "作業は正常に終了しませんでした。";
constexpr const char* kCancelled = "作業を中止しました。";
constexpr const char* kListInUse =
    "このファイルは別の実行がリストを書き込んでいる最中なので、リストを出力できません。";
constexpr const char* kTimeSymbolHint =
    "「日時記号を使う」の使い方を間違えている可能性があります。";

// "Error", the failure's number, CR LF and its description: the body of
// every failure message of a run.
std::string ErrorText(const Error& error) {
    return "Error" + std::to_string(error.number) + "\r\n" + error.description;
}

std::string RowCountLabel(std::size_t rows) { return std::to_string(rows) + "個のファイルを追加"; }

std::string ReadingText(const FileReadState& read) {
    return GetFileName(read.path) + " を読み込み中… " + std::to_string(PercentRead(read)) + "%";
}

void Message(UserInterface& ui, const std::string& text, MessageIcon icon,
             const std::string& title = kAppTitle) {
    ui.ShowMessage(text, title, icon, MessageButtons::Ok);
}

bool NeedsFolderTotals(const std::vector<std::string>& heads) {
    return std::any_of(heads.begin(), heads.end(),
                       [](const std::string& head) { return IsFolderTotalsHead(head); });
}

// The run proper; failures come back as an Error for the one error path.
class ListRun {
public:
    ListRun(const ListOptions& options, const FolderList& folders, const RunEnvironment& env,
            os::Executor& executor)
        : m_options(options), m_folders(folders), m_env(env), m_ui(env.ui), m_executor(executor) {}

    int Run() {
        // The per-run state.
        for (const auto& head : m_options.Heads) {
            if (auto kind = ChecksumKindOfHead(head)) m_checksums.Add(*kind);
        }
        // Remembered checksums are asked for: opened before the list, so a
        // memory that cannot be used costs nothing later.
        if (m_options.RememberChecksums && !m_checksums.Empty())
            m_memory = std::make_unique<ChecksumMemory>(
                m_env.checksumMemory.empty() ? ChecksumMemory::DefaultPath() : m_env.checksumMemory,
                m_env.memoryClock);
        const std::string separator = ProcessSeparatorEscapes(m_options.Separator);
        const WildCardPatterns patterns = SplitWildCard(m_options.WildCard);
        const FileTimeFilter timeFilter = PrepareFileTimeFilter(m_options);

        auto opened = m_file.Open(m_options.ListFileName,
                                  m_options.Append ? os::OpenMode::Append : os::OpenMode::Replace);
        if (!opened) {
            // Another run's list stays whole: this run writes nothing.
            if (opened.error().Is(SystemCause::InUse)) {
                Message(m_ui, "'" + m_options.ListFileName + "'\r\n" + kListInUse,
                        MessageIcon::Error);
                return -1;
            }
            if (m_options.UseTimeSymbol == 1) {
                const auto& e = opened.error();
                Message(m_ui, ErrorText(e) + "\r\n\r\n" + kTimeSymbolHint, MessageIcon::Error);
                return -1;
            }
            return Fail(opened.error());
        }

        // Base-folder values, once per run.
        RunValues run;
        run.baseFolder = m_folders.empty() ? std::string() : m_folders[0];
        ComputePathRunValues(run);
        ComputeVolumeRunValues(run);
        // The scan's tree: its totals answer first, and the walks for the
        // folders it did not cover add to it.
        run.folderTotals = MakeFolderTotalsCache(m_folders.Tree(), &m_env.cancelRequested);
        // A large file's read hears a cancel itself, also when no worker runs
        // beside this thread.
        m_checksums.AbortWhen(m_env.cancelRequested);
        run.cancel = &m_env.cancelRequested;

        const RowFormat format{separator, m_options.DoubleQuate, m_options.FormulaGuard,
                               m_options.ListEncoding};
        RowBuilder rows(m_options.Heads, format, m_checksums, run, m_memory.get());
        rows.ReportUnreadTo(m_env.unread);
        // A byte order mark belongs at the start of the file only: appending
        // to a list never puts one in the middle.
        if (const auto bom = ByteOrderMark(format.encoding); !bom.empty() && m_file.AtStart()) {
            if (auto w = m_file.Write(bom); !w) return Fail(w.error());
        }
        if (!m_options.NotWriteHeader) {
            if (auto w = m_file.Write(rows.HeaderRow()); !w) return Fail(w.error());
        }

        // Listing and rows run on the workers; this thread writes the rows
        // in entry order and makes every cancellation check where it falls.
        const IncludePatterns include(patterns.include);
        // A large folder's metadata queries are shared out among the
        // executor's threads.
        const ParallelParts parallel = m_executor.Parts();
        ListFolderFn listFolder = [&](const std::string& folder, FolderItems& out,
                                      const os::FolderPlace& place,
                                      std::size_t index) -> Result<void> {
            // "." and ".." and the entries the attributes leave out are
            // items skipped with a check; the names and times left out are
            // no items, and the listing never holds them.
            const auto passesAttributes = [&](uint32_t attributes) {
                return PassesAttributes(attributes, m_options.ExclusionAttributes,
                                        m_options.SearchCheckedAttributes);
            };
            const EntryFilter keep = [&](const os::DirEntry& entry) {
                if (IsDotEntry(entry.name)) return true;
                if (IsExcluded(patterns.exclusion, entry.name)) return false;
                return !passesAttributes(entry.attributes) || PassesFileTime(timeFilter, entry);
            };
            // The folder is read once for every include pattern. An
            // unreadable folder yields no entries; running out of
            // descriptors or memory is no reason for a short list.
            ListingPlace where{place, m_folders[0], parallel, &m_env.cancelRequested};
            where.keepIdentities = m_memory != nullptr;
            if (m_env.unread)
                where.notQueried = [&](std::string_view name, const Error& error) {
                    m_env.unread->Add(UnreadKind::Entry, folder + std::string(name), error);
                };
            // A folder the scan read whole is listed as the scan saw it.
            std::optional<KeptRead> kept;
            if (ScanReads* reads = m_folders.Reads()) kept = reads->Take(index);
            if (auto found = kept ? ListKept(*kept, include, keep, out.entries, where)
                                  : ListFolder(folder, include, keep, out.entries, where);
                !found) {
                if (!IsUnreadableFolder(found.error())) return found;
                if (m_env.unread) m_env.unread->Add(UnreadKind::Folder, folder, found.error());
            }
            for (std::size_t i = out.isRow.size(); i < out.Count(); ++i)
                out.isRow.push_back(!IsDotEntry(out.entries.Name(i)) &&
                                    passesAttributes(out.entries.Attributes(i)));
            return {};
        };
        RowPipeline pipeline(m_folders, std::move(listFolder), rows, !m_checksums.Empty(),
                             m_executor);
        // The window stays responsive while a worker reads a large file, and
        // a cancel pressed meanwhile stops that read at its next block rather
        // than after the whole file. A row finished after the cancel may hold
        // cut checksums or totals: the pipeline hands out only those finished
        // before it, so every one of them stays in the list.
        pipeline.CancelWhen(m_env.cancelRequested);
        bool aborted = false;
        pipeline.SetWhileWaiting([&] {
            // The rows written before a wait are counted, not only each tenth.
            if (m_rows != m_shownRows) ShowCount();
            ReportBytes();
            ReportReading();
            m_ui.WhileWaiting();
            if (!aborted && m_env.cancelRequested.load()) {
                aborted = true;
                run.folderTotals->Cancel();
                m_checksums.Abort();
            }
        });

        // The count stands from the start, also while the first rows wait
        // for their files.
        ShowCount();
        const std::size_t n = m_folders.size();
        for (std::size_t k = 0; k < n; ++k) {
            m_ui.SetProgressText(m_folders[k] + "を検索中…");
            std::optional<Error> writeError;
            bool cancelled = false;
            auto visited = pipeline.ForEachItem(k, [&](const std::string* row) {
                if (!m_reading.empty()) {
                    m_reading.clear();
                    m_ui.SetProgressReading(m_reading);
                }
                if (row) {
                    if (auto w = m_file.Write(*row); !w) {
                        writeError = w.error();
                        return false;
                    }
                    ++m_rows;
                }
                // A cancel heard here stops the pipeline after the rows
                // finished before it.
                CancelCheck();
                return true;
            });
            if (writeError) return Fail(*writeError);
            // A listing that heard the cancel gives up at once.
            if (!visited && os::IsCancelled(visited.error()))
                cancelled = true;
            else if (!visited)
                return Fail(visited.error());
            else if (!visited.value())
                cancelled = true;
            if (cancelled) {
                // Work under way stops early: a walk of a big tree, a big file.
                run.folderTotals->Cancel();
                m_checksums.Abort();
                return Cancelled();
            }
            ShowCount();
            m_ui.SetProgressBar(k + 1, n);
        }
        // A cancel heard while the last rows were written: the list holds
        // them all, but the run was cancelled.
        if (m_env.cancelRequested.load()) return Cancelled();
        // A list that did not reach the disk whole is no success.
        if (auto c = m_file.Close(); !c) return Fail(c.error());
        return 0;
    }

    // A checksum memory that could not be used is told once, at the end: it
    // cost the run nothing but time.
    void ReportMemory() {
        if (!m_memory) return;
        if (const std::string problem = m_memory->TakeProblem(); !problem.empty())
            Message(m_ui, problem, MessageIcon::Warning);
    }

    int Fail(const Error& error) {
        ShowRunError(m_ui, error);
        (void)m_file.Close();
        return -1;
    }

private:
    // The progress shown, and the input (a Cancel) taken, after each item.
    void CancelCheck() {
        if (m_rows % 10 == 0) ShowCount();
        ReportBytes();
        m_ui.ProcessPendingInput();
    }

    void ReportBytes() {
        if (!m_checksums.Empty()) m_ui.SetProgressBytes(m_checksums.BytesRead());
    }

    void ShowCount() {
        m_ui.SetProgressLabel(RowCountLabel(m_rows));
        m_shownRows = m_rows;
    }

    // While the writer waits: the file read longest, which the next row is
    // most likely waiting for.
    void ReportReading() {
        const auto read = m_checksums.Reading().Oldest();
        std::string text = read ? ReadingText(*read) : std::string();
        if (text == m_reading) return;
        m_reading = std::move(text);
        m_ui.SetProgressReading(m_reading);
    }

    int Cancelled() {
        Message(m_ui, kCancelled, MessageIcon::None, "確認");
        // The rows written so far stay; a failure to keep them is reported too.
        if (auto c = m_file.Close(); !c) ShowRunError(m_ui, c.error());
        return -1;
    }

    const ListOptions& m_options;
    const FolderList& m_folders;
    const RunEnvironment& m_env;
    UserInterface& m_ui;
    // The run's threads: the pipeline's tasks, the parts of a large folder
    // (Parts()), the groups of large files.
    os::Executor& m_executor;
    ChecksumSet m_checksums;
    std::unique_ptr<ChecksumMemory> m_memory;  // with RememberChecksums
    os::OutputFile m_file;
    std::size_t m_rows = 0;
    std::string m_reading;        // what the window says is being read; empty: nothing
    std::size_t m_shownRows = 0;  // the count the window shows
};

}  // namespace

void ShowRunError(UserInterface& ui, const Error& error, const std::string& source) {
    ui.ShowMessage(ErrorText(error), "Error-" + source, MessageIcon::Error, MessageButtons::Ok);
}

int MakeList(const ListOptions& options, const FolderList& folders, const RunEnvironment& env) {
    std::unique_ptr<os::Executor> own;
    if (!env.executor) own = std::make_unique<os::Executor>(os::WorkerThreadsFor(env.workers));
    ListRun run(options, folders, env, env.executor ? *env.executor : *own);
    // The run's boundary: what its own thread throws (the workers' failures
    // come back as values) takes the general error path.
    int result;
    try {
        result = run.Run();
    } catch (...) {
        result = run.Fail(ErrorOfException(std::current_exception()));
    }
    run.ReportMemory();
    return result;
}

bool MakeListCommand(ListOptions& options, FolderList& folders, const RunEnvironment& env) {
    UserInterface& ui = env.ui;
    const auto now = [&env] { return env.now ? env.now() : os::LocalNow(); };

    if (options.ListFileName.empty() || !options.KeepListFileName)
        options.ListFileName = options.UseTimeSymbol == 1
                                   ? TimeSymbolFileName(options.FileName, now())
                                   : options.FileName;
    if (options.Folder.empty() || !FolderExists(options.Folder)) {
        const std::string text = "存在するフォルダ名を入力して下さい。";
        // A log line that names no folder leaves the user guessing which.
        Message(ui,
                ui.MessagesStandAlone() && !options.Folder.empty()
                    ? "'" + options.Folder + "'\r\n" + text
                    : text,
                MessageIcon::Error);
        return false;
    }
    if (options.ListFileName.empty()) {
        Message(ui, "リストを出力するファイル名を指定してください。", MessageIcon::Error);
        return false;
    }
    for (const auto& file : env.protectedFiles)
        if (os::SameFile(options.ListFileName, file.path)) {
            Message(ui, "'" + options.ListFileName + "'\r\n" + file.what, MessageIcon::Error);
            return false;
        }
    if (options.Heads.empty()) {
        Message(ui, "リストに出力する項目を指定してください。", MessageIcon::Error);
        return false;
    }
    if (options.Enable && !text::IsDate(options.Time)) {
        Message(ui, "ファイルタイムによる絞り込みのための日時が適切に設定されていません。",
                MessageIcon::Error);
        return false;
    }
    if (PathExists(options.ListFileName) && !options.Append && !env.autoMode) {
        const std::string question = "'" + options.ListFileName + "'\r\n" +
                                     "このファイルはすでに存在しています。\r\n" +
                                     "上書きしてよろしいですか？";
        if (ui.ShowMessage(question, kAppTitle, MessageIcon::Question, MessageButtons::OkCancel) ==
            MessageAnswer::Cancel)
            return false;
    }

    bool completed = false;
    try {
        // One pool of threads for the whole run: the scan, the listing, the rows.
        std::unique_ptr<os::Executor> own;
        if (!env.executor) own = std::make_unique<os::Executor>(os::WorkerThreadsFor(env.workers));
        RunEnvironment runEnv = env;
        runEnv.executor = env.executor ? env.executor : own.get();
        env.cancelRequested.store(false);
        ui.EnableMainWindow(false);
        ui.OpenProgress();

        bool called = false;
        int result = -1;
        bool scanStopped = false;
        if (options.SubdirChk == 1) {
            ui.SetProgressText("サブディレクトリを検索中・・・");
            auto scanned = CollectSubfolders(options.Folder, folders, ui, env.cancelRequested,
                                             *runEnv.executor, NeedsFolderTotals(options.Heads));
            if (!scanned) {
                ShowRunError(ui, scanned.error());
                scanStopped = true;
            } else if (env.cancelRequested.load()) {
                Message(ui, kCancelled, MessageIcon::None);
                scanStopped = true;
            }
        } else {
            folders.assign(1, WithTrailingSlash(options.Folder));
        }
        if (!scanStopped) {
            result = MakeList(options, folders, runEnv);
            called = true;
        }
        const std::size_t unread = env.unread ? env.unread->Count() : 0;
        if (unread && env.tell)
            for (const auto& line : env.unread->Lines(env.language)) env.tell(line);

        if (!called || result != 0 || env.cancelRequested.load()) {
            Message(ui, kNotCompleted, MessageIcon::None);
        } else {
            AddToHistory(options.FileNameHistory, options.FileName);
            AddToHistory(options.FolderHistory, options.Folder);
            if (!env.autoMode)
                Message(ui,
                        unread ? "正常に終了しました。\r\n読み込めなかった項目が " +
                                     std::to_string(unread) + " 個あります。"
                               : std::string("正常に終了しました。"),
                        MessageIcon::None);
            options.OutputFileName2 = options.OutputFileName1;
            options.OutputFileName1 = options.ListFileName;
            completed = true;
        }
    } catch (...) {
        const Error error = ErrorOfException(std::current_exception());
        ui.ShowMessage("エラーが発生しました。\r\n" + ErrorText(error),
                       std::string("Error-") + kErrorSource, MessageIcon::Error,
                       MessageButtons::Ok);
        completed = false;
    }
    ui.CloseProgress();
    ui.EnableMainWindow(true);
    return completed;
}

}  // namespace kelvane

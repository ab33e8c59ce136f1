#pragma once
// Everything the core says to the user goes through this interface: the Qt
// window, the console and the tests' recording fake implement it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace kelvane {

enum class MessageIcon { None, Error, Question, Information, Warning };

// The language of the program's own texts (its warnings, the lines that
// name what could not be read, --help): the locale's, as --help has always
// followed it. The messages of a run are Japanese whatever the locale.
enum class MessageLanguage { English, Japanese };

// english or japanese, as language says.
inline std::string InLanguage(MessageLanguage language, std::string english, std::string japanese) {
    return language == MessageLanguage::Japanese ? std::move(japanese) : std::move(english);
}
enum class MessageButtons { Ok, OkCancel };
enum class MessageAnswer { Ok, Cancel };

class UserInterface {
public:
    virtual ~UserInterface() = default;

    // A message box. Texts are UTF-8; line breaks are CR LF as the messages
    // are written.
    virtual MessageAnswer ShowMessage(const std::string& text, const std::string& title,
                                      MessageIcon icon, MessageButtons buttons) = 0;
    // An input box; Cancel gives the empty text.
    virtual std::string InputBox(const std::string& prompt, const std::string& title,
                                 const std::string& defaultText) = 0;
    // Messages are read with no window beside them (a terminal, a log): a
    // message about what a box holds names it.
    virtual bool MessagesStandAlone() const { return false; }

    // The rest does nothing by default: a user interface without a window
    // (the console, a fuzz target) has no progress window, no pending input
    // and no caption.

    // The progress window of a run.
    virtual void OpenProgress() {}
    virtual void SetProgressText(const std::string&) {}   // the step line
    virtual void SetProgressLabel(const std::string&) {}  // the count line
    virtual void SetProgressBar(std::size_t /*done*/, std::size_t /*total*/) {}
    // The bytes of file contents read for checksums so far in this run
    // (called only by runs that compute checksums).
    virtual void SetProgressBytes(std::uint64_t /*bytes*/) {}
    // While the next row waits for a large file: which file is read and how
    // far ("g1.bin を読み込み中… 37%"); the empty text once rows come again.
    virtual void SetProgressReading(const std::string&) {}
    virtual void CloseProgress() {}

    // Lets pending input through (the Cancel button acts here).
    virtual void ProcessPendingInput() {}
    // Called every few tens of milliseconds while a run waits for its worker
    // threads (a large file being read), so that the window repaints and its
    // Cancel button can be pressed; the flag that sets is read at the next
    // cancellation check as ever.
    virtual void WhileWaiting() {}
    virtual void EnableMainWindow(bool /*enabled*/) {}
    // The options changed outside the window (a switch, a setting file):
    // refresh everything that shows them.
    virtual void OptionsChanged() {}
    // The window title.
    virtual void SetCaption(const std::string& /*caption*/) {}
};

}  // namespace kelvane

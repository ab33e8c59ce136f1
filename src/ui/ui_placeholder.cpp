// FIXME: the main window and its dialogs land here.
namespace kelvane {}

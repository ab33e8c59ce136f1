// FIXME: the settings store, setting files and INI access land here.
namespace kelvane {}

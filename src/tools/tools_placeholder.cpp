// FIXME: the tool list and launch land here.
namespace kelvane {}

// FIXME: start-up, shutdown, the command line and the console interface land here.
namespace kelvane {}

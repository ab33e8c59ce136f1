// FIXME: the CRC and hash calculators land here.
namespace kelvane {}

namespace kelvane::test {}

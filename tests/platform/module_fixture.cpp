// A module for the tests to load by path and then find by its Windows name.
extern "C" int quarn_module_fixture() { return 7; }

/*
 * Runs the shared framework cases with the headless back end.
 */
#include "tests/ui/framework_test.h"

INSTANTIATE_TEST_SUITE_P(Headless, FrameworkTest, ::testing::Values(ui::BackendKind::Headless));

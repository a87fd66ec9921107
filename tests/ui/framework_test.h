// The framework tests, run once per back end.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/backend.h"

class FrameworkTest : public ::testing::TestWithParam<ui::BackendKind> {
 protected:
  void SetUp() override { ui::ForceBackend(GetParam()); }
  /// Cases where nobody ends the dialog need the headless back end: a real window would
  /// wait for its user.
  bool IsHeadless() const { return GetParam() == ui::BackendKind::Headless; }
  std::vector<std::string> log;
};

// Marks what libquarn-platform.so offers to the programs and plug-ins that link it, so the
// framework stays reachable from modules built with hidden visibility.
#pragma once

#define QUARN_UI_API __attribute__((visibility("default")))

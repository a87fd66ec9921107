// Marks what libquarn-platform.so offers to the programs and plug-ins that link it, so the
// services stay reachable when the library or its users are built with hidden visibility.
#pragma once

#define QUARN_PLATFORM_API __attribute__((visibility("default")))

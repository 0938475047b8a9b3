#include <gtest/gtest.h>
#include "input/text_entry.h"

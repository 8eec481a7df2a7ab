// The application object every test of this program runs under.
#include <gtest/gtest.h>

#include "platform/TApplication.h"

namespace {

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override { vqplatform::EnsureApplication(); }
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

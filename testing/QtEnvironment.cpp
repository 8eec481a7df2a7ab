// The application object that every test of a Qt test program runs under
// (linked through vq_tests(... QT)).
#include <gtest/gtest.h>

#include "platform/TApplication.h"

namespace {

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override { vqplatform::EnsureApplication(); }
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

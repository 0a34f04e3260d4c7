/*
 * Registers two plugins under different interface types and checks that their names come back in
 * registration order, that lookup goes by the interface type and returns the same shared object,
 * and that an empty registrar answers null.
 */
#include "engine/plugin_registrar.h"

#include <gtest/gtest.h>

using namespace quillmar::engine;

namespace {
struct Storage {
    virtual ~Storage() = default;
};
struct Launcher {
    virtual ~Launcher() = default;
};
} // namespace

TEST(PluginRegistrar, KeepsRegistrationOrderAndFindsPluginsByInterface)
{
    PluginRegistrar registrar;
    auto storage = std::make_shared<Storage>();
    registrar.registerPlugin<Storage>(QStringLiteral("protected_storage"), storage);
    registrar.registerPlugin<Launcher>(QStringLiteral("url_launcher"), std::make_shared<Launcher>());

    EXPECT_EQ(registrar.registeredNames(), (QStringList{QStringLiteral("protected_storage"), QStringLiteral("url_launcher")}));
    EXPECT_EQ(registrar.plugin<Storage>(), storage);
    EXPECT_EQ(PluginRegistrar().plugin<Storage>(), nullptr);
}

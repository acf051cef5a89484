#include "platform/core/ModuleLoader.h"

#include "platform/testing/TestSupport.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

using namespace kiv;

namespace {
const std::string kModule = std::string(KIV_TEST_HELPER_DIR) + "/TestModule.so";
using IntFn = int (*)();

// Each test stages the plug-in into the (empty) program folder as the system
// would find it, under a name of the test's choosing.
struct StagedModule {
    explicit StagedModule(const char* name) : path(kiv::test::StageFile(kModule, name)) {}
    ~StagedModule() { std::remove(path.c_str()); }
    std::string path;
};
} // namespace

TEST(ModuleLoader, DllNameLoadsTheSoFromTheProgramFolder) {
    StagedModule staged("TestModule.so");
    std::string error;
    ModuleHandle m = LoadModule("testmodule.DLL", &error);
    ASSERT_NE(m, 0u) << error;
    EXPECT_EQ(ModulePath(m), staged.path);
    auto answer = FindExportAs<IntFn>(m, "ModuleAnswer", &error);
    ASSERT_NE(answer, nullptr) << error;
    {
        ModuleCall call(m);
        ASSERT_TRUE(call.ok());
        EXPECT_EQ(answer(), 42);
    }
    // The same file again: the same handle, counted.
    ModuleHandle again = LoadModuleFromPath(staged.path);
    EXPECT_EQ(again, m);
    EXPECT_TRUE(FreeModule(m));
    EXPECT_TRUE(IsModuleLoaded(m));
    EXPECT_TRUE(FreeModule(m));
    EXPECT_FALSE(IsModuleLoaded(m));
    EXPECT_FALSE(FreeModule(m, &error)); // already gone
}

TEST(ModuleLoader, ExportOfADependencyIsRefused) {
    ModuleHandle m = LoadModuleFromPath(kModule);
    ASSERT_NE(m, 0u);
    // dlsym alone would hand out the dependency's symbol through the module.
    void* raw = dlopen(kModule.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    ASSERT_NE(raw, nullptr);
    EXPECT_NE(dlsym(raw, "DependencyOnly"), nullptr);
    dlclose(raw);

    std::string error;
    EXPECT_EQ(FindExport(m, "DependencyOnly", &error), nullptr);
    EXPECT_NE(error.find("DependencyOnly"), std::string::npos) << error;
    EXPECT_EQ(FindExport(m, "malloc"), nullptr);       // from the C library
    EXPECT_EQ(FindExport(m, "ModuleHidden"), nullptr); // not exported
    EXPECT_EQ(FindExport(m, "NoSuchExport"), nullptr);
    auto viaDependency = FindExportAs<IntFn>(m, "ModuleCallsDependency");
    ASSERT_NE(viaDependency, nullptr);
    EXPECT_EQ(viaDependency(), 35);
    EXPECT_TRUE(FreeModule(m));
    EXPECT_EQ(FindExport(m, "ModuleAnswer"), nullptr); // stale handle
}

TEST(ModuleLoader, NoUnloadWhileACallIsRunning) {
    ModuleHandle m = LoadModuleFromPath(kModule);
    ASSERT_NE(m, 0u);
    {
        ModuleCall outer(m);
        ModuleCall inner(m); // a call back into the module from within
        std::string error;
        EXPECT_FALSE(FreeModule(m, &error));
        EXPECT_NE(error.find("in use"), std::string::npos);
        EXPECT_TRUE(IsModuleLoaded(m));
    }
    EXPECT_TRUE(FreeModule(m));
    ModuleCall none(m);
    EXPECT_FALSE(none.ok());
}

TEST(ModuleLoader, OnlyTheProgramFolderAndAbsolutePaths) {
    StagedModule staged("Staged.so");
    std::string error;
    struct Case {
        const char* name;
        const char* errorPart;
    } cases[] = {
        {"../TestModule.dll", "not a plain file name"},
        {"sub/Staged.dll", "not a plain file name"},
        {"", "not a plain file name"},
        {"Missing.dll", "Missing.so"},
    };
    for (const auto& c : cases) {
        error.clear();
        EXPECT_EQ(LoadModule(c.name, &error), 0u) << c.name;
        EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
    }
    EXPECT_EQ(LoadModuleFromPath("TestModule.so", &error), 0u);
    EXPECT_NE(error.find("absolute"), std::string::npos);

    // A damaged library fails cleanly.
    kiv::test::TempDir dir;
    kiv::test::WriteFile(dir / "Broken.so", "\x7f"
                                            "ELF not really");
    EXPECT_EQ(LoadModuleFromPath(dir / "Broken.so", &error), 0u);
    EXPECT_NE(error.find("Broken.so"), std::string::npos);
}

// Exports are kept per load: the same answers on every call, and a module
// loaded again from a path that now holds another library is looked up anew.
TEST(ModuleLoader, ExportsAreKeptUntilTheModuleIsUnloaded) {
    StagedModule staged("Swap.so");
    ModuleHandle m = LoadModule("Swap.dll");
    ASSERT_NE(m, 0u);
    void* answer = FindExport(m, "ModuleAnswer");
    ASSERT_NE(answer, nullptr);
    for (int i = 0; i < 3; ++i) {
        std::string error;
        EXPECT_EQ(FindExport(m, "ModuleAnswer", &error), answer);
        EXPECT_EQ(FindExport(m, "DependencyOnly", &error), nullptr);
        EXPECT_NE(error.find("itself"), std::string::npos) << error;
    }
    // Many names that are not there: each still answers with its reason.
    for (int i = 0; i < 600; ++i) {
        std::string error, name = "Missing" + std::to_string(i);
        EXPECT_EQ(FindExport(m, name.c_str(), &error), nullptr);
        EXPECT_NE(error.find(name), std::string::npos) << error;
    }
    ASSERT_TRUE(FreeModule(m));

    kiv::test::StageFile(std::string(KIV_TEST_HELPER_DIR) + "/libkivtest_dependency.so", "Swap.so");
    ModuleHandle other = LoadModule("Swap.dll");
    ASSERT_NE(other, 0u);
    EXPECT_EQ(FindExport(other, "ModuleAnswer"), nullptr);
    EXPECT_NE(FindExport(other, "DependencyOnly"), nullptr);
    EXPECT_TRUE(FreeModule(other));
}

// A program folder with a Chinese name: found, listed and loaded from by the
// GBK path the program holds.
TEST(ModuleLoader, AProgramFolderWithAChineseNameLoadsItsModules) {
    kiv::test::TempDir dir;
    const std::string folder = dir / "\xE7\xA8\x8B\xE5\xBA\x8F \xE7\x9B\xAE\xE5\xBD\x95"; // 程序 目录
    kiv::test::WriteFile(folder + "/TestModule.so", kiv::test::ReadFile(kModule));
    const std::string given = kiv::test::EnvOrEmpty("KIVORA_PROGRAM_DIR");
    setenv("KIVORA_PROGRAM_DIR", folder.c_str(), 1);
    std::string error;
    ModuleHandle m = LoadModule("TestModule.dll", &error);
    setenv("KIVORA_PROGRAM_DIR", given.c_str(), 1);
    ASSERT_NE(m, 0u) << error;
    EXPECT_EQ(ModulePath(m), dir / "\xB3\xCC\xD0\xF2 \xC4\xBF\xC2\xBC/TestModule.so");
    EXPECT_NE(FindExport(m, "ModuleAnswer", &error), nullptr) << error;
    EXPECT_TRUE(FreeModule(m));
}

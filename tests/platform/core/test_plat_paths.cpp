// The program's folders from the XDG variables, path helpers and the atomic save.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "plat_codepage.h"
#include "plat_paths.h"

namespace fs = std::filesystem;

namespace {

// Sets environment variables for one test and puts the old values back.
class EnvGuard {
public:
    void set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        saved_.push_back({name, old ? std::string(old) : std::string(), old != nullptr});
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~EnvGuard() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->had) {
                setenv(it->name.c_str(), it->value.c_str(), 1);
            } else {
                unsetenv(it->name.c_str());
            }
        }
    }

private:
    struct Saved {
        std::string name, value;
        bool had;
    };
    std::vector<Saved> saved_;
};

std::string scratch(const char* name) {
    fs::path p = fs::path(VC_TEST_TMP) / name;
    fs::remove_all(p);
    fs::create_directories(p);
    return p.string();
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::u16string w(const std::string& s) { return plat_utf8_to_wide(s); }

TEST(PlatPaths, FoldersFollowTheXdgVariablesAndAreCreated) {
    const std::string root = scratch("xdg");
    EnvGuard env;
    env.set("XDG_CONFIG_HOME", (root + "/cfg").c_str());
    env.set("XDG_DATA_HOME", (root + "/data/").c_str());
    EXPECT_EQ(plat_settings_folder(), w(root + "/cfg/vantrelc"));
    EXPECT_EQ(plat_misc_folder(), w(root + "/data/vantrelc/misc"));
    EXPECT_EQ(plat_data_folder(), w(root + "/data/vantrelc/data"));
    EXPECT_TRUE(fs::is_directory(root + "/cfg/vantrelc"));
    EXPECT_TRUE(fs::is_directory(root + "/data/vantrelc/misc"));

    // Unset or relative values fall back to the home folder.
    env.set("HOME", (root + "/home").c_str());
    env.set("XDG_CONFIG_HOME", nullptr);
    env.set("XDG_DATA_HOME", "relative/path");
    EXPECT_EQ(plat_settings_folder(), w(root + "/home/.config/vantrelc"));
    EXPECT_EQ(plat_misc_folder(), w(root + "/home/.local/share/vantrelc/misc"));

    // Configured misc and data folders win, and an empty setting restores the default.
    plat_set_misc_folder(w(root + "/elsewhere/misc/"));
    plat_set_data_folder(w(root + "/elsewhere/d\u00e4ta"));
    EXPECT_EQ(plat_misc_folder(), w(root + "/elsewhere/misc"));
    EXPECT_EQ(plat_data_folder(), w(root + "/elsewhere/d\u00e4ta"));
    EXPECT_TRUE(fs::is_directory(fs::u8path(root + "/elsewhere/d\u00e4ta")));
    plat_set_misc_folder(u"");
    plat_set_data_folder(u"");
    EXPECT_EQ(plat_data_folder(), w(root + "/home/.local/share/vantrelc/data"));
}

TEST(PlatPaths, InstallationFolderIsTheProgramsOwn) {
    const std::u16string inst = plat_install_folder();
    const std::string exe = fs::canonical("/proc/self/exe").string();
    EXPECT_EQ(inst, w(fs::path(exe).parent_path().string()));
    WCHAR name[4096];
    EXPECT_EQ(GetModuleFileNameW(nullptr, name, 4096), exe.size());
    EXPECT_EQ(std::u16string(name), w(exe));
    EXPECT_EQ(GetModuleFileNameW(nullptr, name, 4), 4u);  // cut and terminated
    EXPECT_EQ(std::u16string(name), w(exe.substr(0, 3)));
    plat_set_install_folder(u"/opt/vc/bin");
    EXPECT_EQ(plat_install_data_folder(), u"/opt/vc/share/vantrelc");
    plat_set_install_folder(u"/opt/vc");
    EXPECT_EQ(plat_install_data_folder(), u"/opt/vc/share/vantrelc");
    plat_set_install_folder(u"");
    EXPECT_EQ(plat_install_folder(), inst);
}

TEST(PlatPaths, JoinNormalizeAndForeignNames) {
    struct Join {
        std::u16string folder, name, joined;
    };
    const Join joins[] = {
        {u"/a/b", u"c.h", u"/a/b/c.h"},   {u"/a/b/", u"c.h", u"/a/b/c.h"},  {u"/", u"c.h", u"/c.h"},
        {u"/a", u"/abs/x.c", u"/abs/x.c"}, {u"", u"rel.c", u"rel.c"},       {u"/a", u"", u"/a"},
    };
    for (const Join& j : joins) EXPECT_EQ(plat_path_join(j.folder, j.name), j.joined);
    struct Norm {
        std::u16string in, out;
    };
    const Norm norms[] = {
        {u"/a/./b//c/../d", u"/a/b/d"}, {u"/..", u"/"}, {u"../x/../y", u"../y"}, {u"a/..", u"."}, {u"/", u"/"},
    };
    for (const Norm& n : norms) EXPECT_EQ(plat_path_normalize(n.in), n.out);
    EXPECT_EQ(plat_path_from_foreign(u"..\\inc\\io.h"), u"../inc/io.h");
    EXPECT_EQ(plat_path_folder(u"/a/b.c"), u"/a");
    EXPECT_EQ(plat_path_folder(u"/b.c"), u"/");
    EXPECT_EQ(plat_path_name(u"/a/b.c"), u"b.c");
    EXPECT_EQ(plat_path_to_native(u"/t/\u20ac.c"), "/t/\xe2\x82\xac.c");
}

TEST(PlatPaths, AtomicSaveReplacesWholeFilesOnly) {
    const std::string dir = scratch("save");
    const std::u16string target = w(dir + "/f\u00fcr.txt");
    const std::string native = plat_path_to_native(target);
    ASSERT_TRUE(plat_save_file_atomic(target, "first", 5));
    EXPECT_EQ(read_file(native), "first");
    chmod(native.c_str(), 0640);
    ASSERT_TRUE(plat_save_file_atomic(target, "second!", 7));
    EXPECT_EQ(read_file(native), "second!");
    struct stat st;
    ASSERT_EQ(stat(native.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // An abandoned stream save changes nothing and leaves no temporary file.
    PlatAtomicFile* f = plat_atomic_open(target);
    ASSERT_NE(f, nullptr);
    std::fputs("half", plat_atomic_stream(f));
    plat_atomic_abort(f);
    EXPECT_EQ(read_file(native), "second!");
    int entries = 0;
    for (auto& e : fs::directory_iterator(dir)) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1);

    // Saving through a symbolic link updates the file it names.
    fs::create_symlink(fs::u8path(native), dir + "/link.txt");
    ASSERT_TRUE(plat_save_file_atomic(w(dir + "/link.txt"), "third", 5));
    EXPECT_TRUE(fs::is_symlink(dir + "/link.txt"));
    EXPECT_EQ(read_file(native), "third");

    // A folder that does not exist: failure, nothing created.
    EXPECT_FALSE(plat_save_file_atomic(w(dir + "/missing/x.txt"), "x", 1));
    EXPECT_FALSE(fs::exists(dir + "/missing"));
}

}  // namespace

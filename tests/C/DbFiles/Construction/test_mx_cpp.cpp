// Expansions and #if lines compared with the system's C preprocessor: the
// tokens that reach the grammar equal the preprocessor's output (white space
// aside), and every #if line takes the branch the preprocessor takes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "cond_eval.h"
#include "db_enums.h"
#include "test_mx_support.h"

extern char** environ;

namespace {

// Runs the preprocessor over `text`; false when it could not be run.
bool run_cpp(const std::string& text, std::string* out, std::string* why) {
    std::string path = std::string(VC_TEST_TMP) + "/mx_cpp_input.c";
    {
        std::ofstream f(path);
        if (!f) {
            *why = "cannot write " + path;
            return false;
        }
        f << text;
    }
    int fds[2];
    if (pipe(fds) != 0) {
        *why = "pipe failed";
        return false;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    std::string prog = "cpp", flag = "-P";
    char* argv[] = {prog.data(), flag.data(), path.data(), nullptr};
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, "cpp", &fa, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        *why = "cpp is not available";
        return false;
    }
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) out->append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        *why = "cpp failed";
        return false;
    }
    return true;
}

std::string squeeze(const std::string& s) {
    std::string o;
    for (char c : s)
        if (c != ' ' && c != '\n' && c != '\t') o += c;
    return o;
}

class MxCpp : public ::testing::Test {
protected:
    void SetUp() override { mxt_setup(); }
    void TearDown() override { mxt_teardown(); }
};

}  // namespace

TEST_F(MxCpp, ExpansionsMatchThePreprocessor) {
    const std::vector<std::vector<std::string>> cases = {
        {"#define F(x) x+1", "F(F(2))"},
        {"#define A B", "#define B A", "A B"},
        {"#define G(x) [x]", "#define H G", "G + G(1) H(2) H"},
        {"#define SUB(a,b) a-b", "SUB(1,", "  2) ;"},
        {"#define S(x) #x", "#define XS(x) S(x)", "#define ONE 1", "S(unsigned int) S(\"a\\\"b\") S(ONE) XS(ONE)"},
        {"#define CAT(a,b) a##b", "#define XCAT(a,b) CAT(a,b)", "#define ONE 1",
         "CAT(x, y) CAT(1 2, 3 4) CAT(ONE, 2) XCAT(ONE, 2) CAT(, y) CAT(x, )"},
        {"#define LOG(fmt, ...) f(fmt, __VA_ARGS__)", "LOG(\"x\", a, b) LOG(\"x\")"},
        {"#define V(...) [__VA_ARGS__]", "V() V(1, (2, 3), 4)"},
        {"#define f(a) a*g", "#define g(a) f(a)", "f(2)(9)"},
        {"#define x 3", "#define f(a) f(x * (a))", "#undef x", "#define x 2", "#define g f", "#define z z[0]",
         "#define h g(~", "#define m(a) a(w)", "#define w 0,1", "#define t(a) a", "#define p() int",
         "#define q(x) x", "#define r(x,y) x ## y",
         "f(y+1) + f(f(z)) % t(t(g)(0) + t)(1);", "g(x+(3,4)-w) | h 5) & m", "(f)^m(m);", "p() i[q()] = { q(1), r(2,3), r(4,), r(,5), r(,) };"},
        {"#define EMPTY", "#define T unsigned long", "EMPTY static T y = 3;"},
        // Stringizing and pasting as the C standard's examples show them.
        {"#define str(s) # s", "#define xstr(s) str(s)",
         "#define debug(s, t) printf(\"x\" # s \"= %d, x\" # t \"= %s\", \\", " x ## s, x ## t)",
         "#define INCFILE(n) vers ## n", "#define glue(a, b) a ## b", "#define xglue(a, b) glue(a, b)",
         "#define HIGHLOW \"hello\"", "#define LOW LOW \", world\"", "debug(1, 2);",
         "fputs(str(strncmp(\"abc\\0d\", \"abc\", '\\4') == 0), s);", "xstr(INCFILE(2).h)",
         "glue(HIGH, LOW);", "xglue(HIGH, LOW)"},
        {"#define t(x,y,z) x ## y ## z",
         "int j[] = { t(1,2,3), t(,4,5), t(6,,7), t(8,9,), t(10,,), t(,11,), t(,,12), t(,,) };"},
        {"#define debug(...) fprintf(stderr, __VA_ARGS__)", "#define showlist(...) puts(#__VA_ARGS__)",
         "#define report(test, ...) ((test)?puts(#test): printf(__VA_ARGS__))", "debug(\"Flag\");",
         "debug(\"X = %d\\n\", x);", "showlist(The first, second, and third items.);",
         "report(x>y, \"x is %d but y is %d\", x, y);"},
    };
    for (const auto& lines : cases) {
        std::string text;
        for (const auto& l : lines) text += l + "\n";
        std::string expected, why;
        if (!run_cpp(text, &expected, &why)) GTEST_SKIP() << "C preprocessor not run: " << why;
        std::string got = mxt_run(lines);
        EXPECT_FALSE(mxt_error()) << lines.back() << " error " << mxt_top_error();
        EXPECT_EQ(squeeze(got), squeeze(expected)) << lines.back();
        mxt_teardown();
        mxt_setup();
    }
}

TEST_F(MxCpp, IfLinesWithMacrosTakeThePreprocessorsBranch) {
    const std::vector<std::string> defs = {"#define X 3", "#define F(a) ((a) + 1)", "#define NEG -1",
                                           "#define ZERO 0", "#define CAT(a,b) a##b", "#define BIG 0xFFFFFFFF",
                                           "#define AND &&", "#define PAREN(x) (x)"};
    const std::vector<std::string> exprs = {
        "X", "X > 2", "defined(X) && X == 3", "defined X || defined Y", "!defined(ZERO)", "F(X) == 4",
        "F(F(1)) == 3", "NEG", "NEG < 0", "ZERO", "UNDEFINED", "UNDEFINED + 1", "CAT(1, 2) == 12",
        "CAT(X, ) == 3", "BIG > 0", "X AND ZERO", "PAREN(X ? 0 : 1)", "- -X == 3", "!!X", "~-1",
        "1 ? 2 : 0 ? 4 : 5", "(X << 4) >> 4 == X", "X / 2 == 1", "X % 2", "'A' == 65",
    };
    std::string text;
    for (const auto& d : defs) text += d + "\n";
    for (size_t i = 0; i < exprs.size(); ++i)
        text += "#if " + exprs[i] + "\nR" + std::to_string(i) + "=1\n#else\nR" + std::to_string(i) + "=0\n#endif\n";
    std::string out, why;
    if (!run_cpp(text, &out, &why)) GTEST_SKIP() << "C preprocessor not run: " << why;
    mxt_run(defs);
    ASSERT_FALSE(mxt_error());
    for (size_t i = 0; i < exprs.size(); ++i) {
        std::string key = "R" + std::to_string(i) + "=";
        size_t at = out.find(key);
        ASSERT_NE(at, std::string::npos) << exprs[i];
        bool cpp_taken = out[at + key.size()] == '1';
        std::vector<TokenRecord> t = mxt_tokens("if " + exprs[i], KY_IF);
        bool ok = false;
        bool taken = ppd_condition_is_true(t.data(), static_cast<std::int32_t>(t.size()), &ok);
        EXPECT_TRUE(ok) << exprs[i];
        EXPECT_EQ(taken, cpp_taken) << exprs[i];
    }
}

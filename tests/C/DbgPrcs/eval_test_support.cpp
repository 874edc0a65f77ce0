#include "eval_test_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <utility>

#include "c_literals.h"
#include "db_enums.h"
#include "eval_cexp.h"

extern char** environ;

namespace {

const std::vector<std::pair<std::string, int>>& operators() {
    static const std::vector<std::pair<std::string, int>> ops = {
        {"<<", LF_SH}, {">>", RT_SH},    {"<=", L_OR_E},   {">=", GR_OR_E},  {"==", EQLITY},
        {"!=", UN_EQUAL}, {"&&", LOGI_AND}, {"||", LOGI_OR}, {"!", LOGI_NEG}, {"%", MODULUS},
        {"&", AMPER},  {"(", L_PAR},      {")", R_PAR},     {"*", ASTER},     {"+", PLUS},
        {",", COMMA},  {"-", MINUS},      {"/", DIVISION},  {":", COLON},     {"<", L_ANG_BRKT},
        {"=", EQLS},   {">", R_ANG_BRKT}, {"?", QUESTN_MARK}, {"^", BTW_XOR}, {"|", BTW_OR},
        {"~", ONES_COMPL}, {"[", L_BRKT}, {"]", R_BRKT},
    };
    return ops;
}

}  // namespace

bool eval_queue_text(const std::string& text) {
    cexp_queue_reset();
    g_cexp_terminal_of = cexp_operator_terminal;
    size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (std::isspace(c)) { ++i; continue; }
        if (std::isdigit(c) || c == '\'') {
            size_t j = i + 1;
            if (c == '\'') {
                while (j < text.size() && text[j] != '\'') j += text[j] == '\\' ? 2 : 1;
                ++j;
            } else {
                while (j < text.size() && (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '.')) ++j;
            }
            std::u16string w(text.begin() + static_cast<long>(i), text.begin() + static_cast<long>(j));
            if (!cexp_queue_token(cexp_literal_value(w.c_str()), 0, 0)) return false;
            i = j;
            continue;
        }
        bool found = false;
        for (auto& [op, code] : operators()) {
            if (text.compare(i, op.size(), op) == 0) {
                if (!cexp_queue_token(0, code, 1)) return false;
                i += op.size();
                found = true;
                break;
            }
        }
        if (!found) return false;
    }
    return true;
}

int eval_text(const std::string& text, double* value, bool int_mode) {
    if (!eval_queue_text(text)) return -2;
    g_cexp_int_mode = int_mode ? 1 : 0;
    int r = cexp_parse(value);
    g_cexp_int_mode = 0;
    return r;
}

bool eval_run_cpp(const std::vector<std::string>& exprs, std::vector<int>* taken, std::string* why) {
    std::string dir = VC_TEST_TMP;
    std::string path = dir + "/cpp_if_table.c";
    {
        std::ofstream out(path);
        if (!out) { *why = "cannot write " + path; return false; }
        for (size_t i = 0; i < exprs.size(); ++i)
            out << "#if " << exprs[i] << "\nR" << i << "=1\n#else\nR" << i << "=0\n#endif\n";
    }
    int fds[2];
    if (pipe(fds) != 0) { *why = "pipe failed"; return false; }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    std::string prog = "cpp", p_flag = "-P";
    char* argv[] = {prog.data(), p_flag.data(), path.data(), nullptr};
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, "cpp", &fa, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        *why = "cpp is not available";
        return false;
    }
    std::string output;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) output.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) { *why = "cpp failed"; return false; }
    taken->assign(exprs.size(), -1);
    size_t pos = 0;
    while (pos < output.size()) {
        size_t end = output.find('\n', pos);
        if (end == std::string::npos) end = output.size();
        std::string line = output.substr(pos, end - pos);
        pos = end + 1;
        size_t eq = line.find('=');
        if (line.size() < 3 || line[0] != 'R' || eq == std::string::npos) continue;
        size_t idx = std::stoul(line.substr(1, eq - 1));
        if (idx < taken->size()) (*taken)[idx] = line[eq + 1] == '1' ? 1 : 0;
    }
    return true;
}

// Shared set-up of the query tests: the parser's tables, the build hooks and
// a helper that writes a small C file and opens its database.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "dbd_build.h"
#include "dbm_tables.h"
#include "err_record.h"
#include "pini_init.h"
#include "plat_msgbox.h"

class DbqTest : public ::testing::Test {
protected:
    ErrorRecord* rec_ = nullptr;
    FileRecord* file_ = nullptr;

    void SetUp() override {
        plat_set_noninteractive(true);
        err_tls_alloc();
        ASSERT_EQ(err_thread_attach(&rec_), 1);
        err_reset();
        ASSERT_EQ(par_init_all(), 1);
        dbd_install();
    }
    void TearDown() override {
        par_free_all();
        dbd_release_all();
        err_reset();
        err_thread_detach();
    }

    static std::u16string widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

    // Writes `text` to a scratch file `name` and opens its database (current);
    // the source lines become the record's line image.
    FileRecord* open_text(const std::string& name, const std::string& text) {
        std::string path = std::string(VC_TEST_TMP) + "/" + name;
        FILE* fp = std::fopen(path.c_str(), "wb");
        EXPECT_NE(fp, nullptr);
        if (fp == nullptr) return nullptr;
        std::fwrite(text.data(), 1, text.size(), fp);
        std::fclose(fp);
        std::u16string wpath = widen(path);
        FileRecord* f = nullptr;
        EXPECT_EQ(fl_open_file_database(wpath.c_str(), &f), 1) << err_top_id();
        file_ = f;
        return f;
    }
};

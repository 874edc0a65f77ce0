// The registry: a key store kept in the text file "registry.ini" in the
// settings folder, under the Windows names, value types and result codes.
//
// Keys are paths under a root (HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, ...);
// key and value names compare without regard to ASCII case. Every change is
// written at once through a temporary file and a rename, under a lock file,
// so other processes of the program (the data-file cleaner) see complete
// files. A damaged file reads as empty; it is kept as "registry.ini.bad"
// when the store is next written.
#pragma once

#include <string>

#include "plat_errors.h"
#include "plat_thread.h"
#include "wintypes.h"

struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using REGSAM = DWORD;
using LSTATUS = LONG;

#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000000u)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000002u)))
#define HKEY_USERS (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000003u)))

#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_NOTIFY 0x0010u
#define KEY_READ 0x00020019u
#define KEY_WRITE 0x00020006u
#define KEY_EXECUTE KEY_READ
#define KEY_ALL_ACCESS 0x000F003Fu

#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u

#define REG_OPTION_NON_VOLATILE 0x00000000u
#define REG_CREATED_NEW_KEY 0x00000001u
#define REG_OPENED_EXISTING_KEY 0x00000002u

LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR sub_key, DWORD reserved, LPWSTR class_name, DWORD options,
                        REGSAM access, LPSECURITY_ATTRIBUTES attributes, PHKEY result, DWORD* disposition);
// ERROR_FILE_NOT_FOUND when the key does not exist.
LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR sub_key, DWORD options, REGSAM access, PHKEY result);
// REG_SZ data is UTF-16 with its terminator, size in bytes; REG_DWORD is 4
// bytes. ERROR_ACCESS_DENIED when the key was opened without KEY_SET_VALUE.
LSTATUS RegSetValueExW(HKEY key, LPCWSTR value_name, DWORD reserved, DWORD type, const BYTE* data, DWORD data_bytes);
// With data null only the type and size are given; a buffer too small gives
// ERROR_MORE_DATA and the size needed. ERROR_FILE_NOT_FOUND when the value
// does not exist.
LSTATUS RegQueryValueExW(HKEY key, LPCWSTR value_name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* data_bytes);
LSTATUS RegDeleteValueW(HKEY key, LPCWSTR value_name);
// Deletes a key that has no sub-keys.
LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR sub_key);
LSTATUS RegCloseKey(HKEY key);

// The store's file (the settings folder's "registry.ini").
std::u16string plat_registry_path();
// Tests: keep the store in another file (empty: the default).
void plat_registry_set_path(const std::u16string& path);
// True when the last read of the store found a damaged file.
bool plat_registry_was_damaged();

#include "grp_tree.h"

#include "cfg_text.h"
#include "grp_common.h"

TreeNodeConfig g_tree_node_config = {0, 0, 1, 0, 0, 0, 0, 1, 0, 0};
DdtNodeConfig g_ddt_node_config = {1, 0, 1, 0, 1, 1, 0, 0};
DsgNodeConfig g_dsg_node_config = {1, 0, 1, 0, 1, 0};

void gr_reset_tree_options() { g_tree_node_config = {0, 0, 1, 0, 0, 0, 0, 1, 0, 0}; }
void gr_reset_ddt_options() { g_ddt_node_config = {1, 0, 1, 0, 1, 1, 0, 0}; }
void gr_reset_dsg_options() { g_dsg_node_config = {1, 0, 1, 0, 1, 0}; }

namespace {

struct Switch {
    const char16_t* key;
    std::int32_t* var;
};

const Switch k_tree[] = {
    {u"TREE_CONFIG_FUN_COMMENT_STRING", &g_tree_node_config.fun_comment},
    {u"TREE_CONFIG_FUN_PARAM_STRING", &g_tree_node_config.fun_param},
    {u"TREE_CONFIG_OBJECT_NAME", &g_tree_node_config.object_name},
    {u"TREE_CONFIG_FILENAME", &g_tree_node_config.filename},
    {u"TREE_CONFIG_FILENAME_WITH_PATH", &g_tree_node_config.filename_with_path},
    {u"TREE_CONFIG_STK_FRM_SZ", &g_tree_node_config.stack_frame_size},
    {u"TREE_CONFIG_NO_OF_OCCUR", &g_tree_node_config.occurrences},
    {u"TREE_CONFIG_HILT_NODENAME", &g_tree_node_config.hilite_nodename},
    {u"TREE_CONFIG_HILT_FILENAME", &g_tree_node_config.hilite_filename},
    {u"TREE_CONFIG_HILT_OBJECTNAME", &g_tree_node_config.hilite_objectname},
};
const Switch k_ddt[] = {
    {u"TREE_DDT_CONFIG_FLNAME", &g_ddt_node_config.filename},
    {u"TREE_DDT_CONFIG_FLNM_WITHPATH", &g_ddt_node_config.filename_with_path},
    {u"TREE_DDT_CONFIG_FUNNM", &g_ddt_node_config.function_name},
    {u"TREE_DDT_CONFIG_LINENO", &g_ddt_node_config.line_number},
    {u"TREE_DDT_CONFIG_HILT_NODENAME", &g_ddt_node_config.hilite_nodename},
    {u"TREE_DDT_CONFIG_HILT_FILENAME", &g_ddt_node_config.hilite_filename},
    {u"TREE_DDT_CONFIG_HILT_FUNNAME", &g_ddt_node_config.hilite_function_name},
};
const Switch k_dsg[] = {
    {u"TREE_DSG_CONFIG_TYPEINFO", &g_dsg_node_config.type_info},
    {u"TREE_DSG_CONFIG_MEMOF", &g_dsg_node_config.member_of},
    {u"TREE_DSG_CONFIG_VARSZ", &g_dsg_node_config.var_size},
    {u"TREE_DSG_CONFIG_COMMENT", &g_dsg_node_config.comment},
    {u"TREE_DSG_CONFIG_HILT_NODENAME", &g_dsg_node_config.hilite_nodename},
    {u"TREE_DSG_CONFIG_HILT_MEMOF", &g_dsg_node_config.hilite_member_of},
};

template <std::size_t N>
int write_group(CfgStream* s, const char16_t* group, const Switch (&keys)[N]) {
    if (!cfg_write_group_start(s, group)) return 0;
    for (const Switch& k : keys)
        if (!cfg_write_key_int(s, k.key, *k.var)) return 0;
    return cfg_write_group_end(s);
}

template <std::size_t N>
int read_group(LineArray lines, int* index, const Switch (&keys)[N]) {
    return grp_read_flat(lines, index, GRP_NOVALUE_FAILS, [&](const char16_t* key, const char16_t* value) {
        for (const Switch& k : keys)
            if (grp_eq(key, k.key)) *k.var = cfg_atol(value);
        return true;
    });
}

}  // namespace

int cfg_write_tree_config_group(CfgStream* s) { return write_group(s, u"TREE_CONFIGURATION_FLAGS_INFO", k_tree); }
int cfg_read_tree_config_group(LineArray lines, int* index) { return read_group(lines, index, k_tree); }
int cfg_write_ddt_config_group(CfgStream* s) { return write_group(s, u"DDT_CONFIGURATION_FLAGS_INFO", k_ddt); }
int cfg_read_ddt_config_group(LineArray lines, int* index) { return read_group(lines, index, k_ddt); }
int cfg_write_dsg_config_group(CfgStream* s) { return write_group(s, u"DSG_CONFIGURATION_FLAGS_INFO", k_dsg); }
int cfg_read_dsg_config_group(LineArray lines, int* index) { return read_group(lines, index, k_dsg); }

int cfg_read_vizeraz_group(LineArray lines, int* index) {
    bool in_entity = false;
    for (;;) {
        int kind = grp_next_line(lines, index);
        if (kind == CFG_LINE_COMMENT || kind == CFG_LINE_EMPTY) continue;
        if (!in_entity) {
            if (kind == CFG_LINE_STRUCTURE) return cfg_group_end_kind() == CFG_GROUP_END ? CFG_GROUP_END : 0;
            if (kind == CFG_LINE_ENTITY && grp_eq(g_cfg_line.key, g_cfg_markers[CFG_M_ENTITY_GROUP_START]) &&
                g_cfg_line.value == nullptr) {
                in_entity = true;
                continue;
            }
            return 0;
        }
        if (kind == CFG_LINE_KEY && g_cfg_line.value != nullptr) continue;
        if (kind == CFG_LINE_ENTITY && cfg_group_end_kind() == CFG_ENTITY_GROUP_END) {
            in_entity = false;
            continue;
        }
        return 0;
    }
}

// Tree configuration groups: the node display switches of the call, caller
// and file trees, the data-dependency trees and the data-structure graphs,
// and the reader of the old documenter group VIZERAZ_GROUP. The switch
// records belong to the tree views; they live here until those take them over.
#pragma once

#include <cstdint>

#include "cfg_format.h"

struct TreeNodeConfig {
    std::int32_t fun_comment, fun_param, object_name, filename, filename_with_path, stack_frame_size,
        occurrences, hilite_nodename, hilite_filename, hilite_objectname;
};
struct DdtNodeConfig {
    std::int32_t filename, filename_with_path, function_name, unkeyed, line_number, hilite_nodename,
        hilite_filename, hilite_function_name;
};
struct DsgNodeConfig {
    std::int32_t type_info, member_of, var_size, comment, hilite_nodename, hilite_member_of;
};
extern TreeNodeConfig g_tree_node_config;
extern DdtNodeConfig g_ddt_node_config;
extern DsgNodeConfig g_dsg_node_config;

void gr_reset_tree_options();
void gr_reset_ddt_options();
void gr_reset_dsg_options();

int cfg_write_tree_config_group(CfgStream* s);
int cfg_read_tree_config_group(LineArray lines, int* index);
int cfg_write_ddt_config_group(CfgStream* s);
int cfg_read_ddt_config_group(LineArray lines, int* index);
int cfg_write_dsg_config_group(CfgStream* s);
int cfg_read_dsg_config_group(LineArray lines, int* index);
int cfg_read_vizeraz_group(LineArray lines, int* index);

// zvsystem, the stand-ins' tool: a look into the account database and the
// descriptors, and a run of the installer's permission editor.
//
//   zvsystem acl show TARGET     TARGET a path, or REG:HKLM::KEY
//       control<TAB>0xNNNN
//       owner<TAB>SID<TAB>DOMAIN\NAME
//       ace<TAB>ALLOW|DENY<TAB>0xFLAGS<TAB>0xMASK<TAB>SID<TAB>DOMAIN\NAME
//         (one per entry in DACL order, inherited ones last)
//   zvsystem acl edit SWITCHES...
//       runs the permission editor once on the switches joined by blanks,
//       prints its log lines; exit 0 when it handled them
//   zvsystem accounts
//       NAME<TAB>user|group<TAB>SID<TAB>GROUPS<TAB>RIGHTS<TAB>COMMENT
//       (a user's groups, a group's members; lists joined by ",")
//   zvsystem logon NAME          the password is the first line of input;
//                                exit 0 when it matches
//   zvsystem metabase list PATH  NAME<TAB>CLASS of each child
//   zvsystem metabase get PATH [PROPERTY]
//       PROPERTY<TAB>VALUE (Class and Name first without PROPERTY); a list
//       one line per item, a password as "(set)"
//   zvsystem metabase set PATH PROPERTY VALUE...
//       typed as the property is; a new one is a list of several values,
//       or a number or boolean when its one value reads as one
//   zvsystem metabase create PATH CLASS | metabase delete PATH
//   zvsystem complus list        NAME<TAB>IDENTITY<TAB>DLL,DLL...
//
// The same program is the stand-in programs of the Windows folder and the
// application directory: started as cacls, net, setacl or zvsetpriv it
// acts as that program (platform/system/programs.h); started as regsvr32,
// aspnet_regiis or aspnet_setreg, as those (platform/system/web_programs.h).
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace zv::tools {

// args without the program's name; name the program's base name,
// programPath the path it was started by.
int runSystemProgram(const std::string& name, const std::vector<std::string>& args, std::istream& in,
                     std::ostream& out, std::ostream& err, const std::string& programPath = "");

}  // namespace zv::tools

// Operations of the console's modMain that the tree calls and that are not
// in this tree yet. Each goes once the module that owns it has landed; the
// callers then call that module's routine.
#pragma once

#include <cstdint>
#include <string>

namespace zv::console::modMain {

// The SMTP address of the address map that delivers to the mailbox or
// group name of the postoffice; "" when there is none.
std::string GetMailboxSMTPAddress(const std::string& currentHost, const std::string& name,
                                  const std::string& postoffice);

// The getlength of the postoffice's mailboxes with every other filter "any".
int32_t GetMailboxCount(const std::string& currentHost, const std::string& postoffice);

// Each asks or reports as its module says; these raise until it is here.
bool DeleteMailbox(const std::string& currentHost, const std::string& postoffice, const std::string& mailbox);
bool DeletePostoffice(const std::string& currentHost, const std::string& postoffice);
bool DeleteGroup(const std::string& currentHost, const std::string& group, const std::string& postoffice);

}  // namespace zv::console::modMain

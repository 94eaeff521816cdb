// The folders of new mailboxes of one postoffice, made on a few threads of
// their own ahead of the mailboxes' records (a file import of many): each
// mailbox folder and its Inbox as a single creation makes them, owner-only
// and without following a link below the mail walk's root, with the
// postoffice's welcome message (DEFAULT.MAI, a fresh Date:) in an Inbox made
// now. Nothing here touches a store, a setting or a prompt.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/no_follow.h"
#include "providers/interfaces/postoffice/mail_folder_walk.h"

namespace zv::console {

class MailboxFolderMaker {
 public:
  // The postoffice's mail folder and welcome message are looked up here, on
  // the caller's thread.
  MailboxFolderMaker(const std::string& mailRoot, const std::string& configurationDirectory,
                     const std::string& postoffice);
  // Waits for the folders under way; those not begun are not made.
  ~MailboxFolderMaker();
  MailboxFolderMaker(const MailboxFolderMaker&) = delete;
  MailboxFolderMaker& operator=(const MailboxFolderMaker&) = delete;

  // Queues the folders of a mailbox (a name checked as a path component);
  // the ticket to wait for.
  size_t add(const std::string& mailbox);
  // Once the ticket's folders are made: "" when they are there, else what
  // refused them (as the single creation words it).
  std::string wait(size_t ticket);
  // After wait: takes back what the ticket's making made (the store refused
  // the record), as long as nothing else came into it.
  void removeMade(size_t ticket);

 private:
  struct Job {
    std::string mailbox, spelt, date, refusal;
    bool there = false;  // a folder of the mailbox's name was listed
    bool done = false;
    zv::pofront::MadeMailboxFolders made;
  };
  void work();
  std::string make(const Job& job, zv::pofront::MadeMailboxFolders& made) const;
  std::string inboxOf(const Job& job) const;

  // The spelling of a mailbox's folder: as given when it is there or
  // missing, else its first spelling in byte order without regard to case
  // (as a path's resolve finds it), from one listing of the mailboxes and
  // the folders made since. The caller holds lock_.
  std::string spelt(const std::string& mailbox, bool& there) const;
  void remember(const std::string& name);

  std::string mailboxes_, walkRoot_;
  std::unordered_set<std::string> listed_;
  std::unordered_map<std::string, std::string> listedByUpper_;
  zv::nofollow::Folder root_;
  std::string welcome_;
  bool hasWelcome_ = false;

  std::mutex lock_;
  std::condition_variable queued_, finished_;
  std::deque<Job> jobs_;
  size_t next_ = 0;
  bool closing_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace zv::console

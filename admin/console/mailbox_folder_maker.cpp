// New mailboxes' folders on a small pool of threads.
#include "admin/console/mailbox_folder_maker.h"

#include <fcntl.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "admin/console/mail_folder_walk.h"
#include "common/clock.h"
#include "platform/names.h"
#include "platform/paths.h"
#include "providers/interfaces/postoffice/mail_folder_walk.h"
#include "store/api/mail_layout.h"

namespace zv::console {
namespace {

// The kernel makes folders of one parent one at a time: a few threads keep
// it busy while the caller writes the records.
constexpr unsigned kMostWorkers = 3;

}  // namespace

MailboxFolderMaker::MailboxFolderMaker(const std::string& mailRoot, const std::string& configurationDirectory,
                                       const std::string& postoffice)
    : mailboxes_(zv::store::MailLayout(mailRoot).mailboxesDirectory(postoffice)) {
  if (!mailboxes_.empty()) {
    walkRoot_ = mailWalkRoot(mailRoot, mailboxes_);
    root_.fd.reset(::open(walkRoot_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Listed once: the folders the threads make keep changing it.
    for (const zv::path::DirEntry& entry : zv::path::listNamesUnordered(mailboxes_, "*", nullptr))
      remember(entry.name);
  }
  hasWelcome_ = zv::pofront::ReadWelcomeTemplate(configurationDirectory, postoffice, welcome_);
}

MailboxFolderMaker::~MailboxFolderMaker() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    closing_ = true;
  }
  queued_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

size_t MailboxFolderMaker::add(const std::string& mailbox) {
  Job job;
  job.mailbox = mailbox;
  // The date of the mailbox's creation, read here: the clock's zone
  // settings are this thread's.
  if (hasWelcome_) {
    std::unique_ptr<char, decltype(&free)> date(GetRFC822Date(), &free);
    if (date) job.date = date.get();
  }
  size_t ticket;
  {
    std::lock_guard<std::mutex> guard(lock_);
    // A folder of another spelling is made before a name is given again
    // (the caller waits for it first).
    job.spelt = spelt(mailbox, job.there);
    ticket = jobs_.size();
    jobs_.push_back(std::move(job));
    const size_t waiting = jobs_.size() - next_;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    if (workers_.size() < std::min(kMostWorkers, cores) && waiting > workers_.size())
      workers_.emplace_back([this] { work(); });
  }
  queued_.notify_one();
  return ticket;
}

std::string MailboxFolderMaker::wait(size_t ticket) {
  std::unique_lock<std::mutex> held(lock_);
  finished_.wait(held, [&] { return jobs_[ticket].done; });
  return jobs_[ticket].refusal;
}

void MailboxFolderMaker::work() {
  std::unique_lock<std::mutex> held(lock_);
  for (;;) {
    queued_.wait(held, [&] { return closing_ || next_ < jobs_.size(); });
    // Folders nobody waited for (the caller gave up) are not made.
    if (closing_ || next_ >= jobs_.size()) return;
    Job& job = jobs_[next_++];
    held.unlock();
    std::string refusal;
    zv::pofront::MadeMailboxFolders made;
    try {
      refusal = make(job, made);
    } catch (const std::exception& error) {
      refusal = error.what();
    }
    held.lock();
    if (refusal.empty()) remember(job.spelt);
    job.refusal = std::move(refusal);
    job.made = made;
    job.done = true;
    finished_.notify_all();
  }
}

std::string MailboxFolderMaker::inboxOf(const Job& job) const {
  const std::string mailbox = zv::path::join(mailboxes_, job.spelt);
  return job.there ? zv::path::resolve(zv::path::join(mailbox, "Inbox")) : zv::path::join(mailbox, "Inbox");
}

std::string MailboxFolderMaker::make(const Job& job, zv::pofront::MadeMailboxFolders& made) const {
  if (mailboxes_.empty() || !zv::names::isValidComponent(job.mailbox))
    return "The mailbox " + job.mailbox + " has no folder.";
  return zv::pofront::MakeMailboxFolders(root_, walkRoot_, inboxOf(job), hasWelcome_ ? &welcome_ : nullptr,
                                         job.date, &made);
}

void MailboxFolderMaker::removeMade(size_t ticket) {
  Job job;
  {
    std::lock_guard<std::mutex> guard(lock_);
    Job& made = jobs_[ticket];
    if (!made.done || !made.refusal.empty() || !made.made.inbox) return;
    job = made;
    // Taken back once; a later mailbox of the name walks to it again.
    made.made = {};
  }
  zv::pofront::RemoveMadeMailboxFolders(root_, walkRoot_, inboxOf(job), job.made);
}

void MailboxFolderMaker::remember(const std::string& name) {
  std::string& first = listedByUpper_.try_emplace(zv::path::upperCase(name), name).first->second;
  if (name < first) first = name;
  listed_.insert(name);
}

std::string MailboxFolderMaker::spelt(const std::string& mailbox, bool& there) const {
  there = true;
  if (listed_.contains(mailbox)) return mailbox;
  if (auto other = listedByUpper_.find(zv::path::upperCase(mailbox)); other != listedByUpper_.end())
    return other->second;
  there = false;
  return mailbox;
}

}  // namespace zv::console

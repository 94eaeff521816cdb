// The activity log's database destination: rows of the table ACTIVITY of an
// ODBC database, reached with the settings under one registry key (Data
// Source, or DSN with Trusted Connection, UserName and a scrambled
// Password). Rows are written with bound parameters only, and neither the
// connection string nor the driver's diagnostics reach a log. A row that
// meets a reset connection is written once more after a reconnect.
#pragma once

#include <cstdint>
#include <string>

namespace zv::svc {

struct ActivityDatabaseRow {
  std::string EntryDate, Source, ClientAddress, Agent, Account, ServerAddress;
  int32_t ServerPort = 0;
  std::string Method, UriStem, UriQuery, ComputerName;
  int32_t BytesSent = 0;
  int32_t BytesReceived = 0;
  std::string UserName;
};

class ActivityDatabase {
 public:
  explicit ActivityDatabase(std::string settingsKey);
  ActivityDatabase(const ActivityDatabase&) = delete;
  ActivityDatabase& operator=(const ActivityDatabase&) = delete;

  // The connection string the settings give (it may hold a password: never log it).
  std::string connectionString() const;
  // True when connected.
  bool open();
  void close();
  bool connected() const;
  // Nothing when not connected.
  void write(const ActivityDatabaseRow& row);

 private:
  struct State;
  State* state_;  // never freed: sessions may still log while the process ends
};

}  // namespace zv::svc

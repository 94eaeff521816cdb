// Building and maintaining a dictionary from folders of example messages (a
// spam folder and a ham folder) and measuring one against a folder. Console
// lines go through the dictionary's writer.
#pragma once

#include <cstdint>
#include <string>

#include "filters/bayes/token_dictionary.h"

namespace zv::bayes {

// Entries that are not folders and whose names do not start with ".".
int32_t CountFolderFiles(const std::string& folder);
// Trains both folders, spreading the spam files evenly between the ham
// files so the totals grow in proportion; nothing when the ham folder is
// empty. Prints "W=<ham attempts> , B= <spam attempts>" after every pass. 1.
int TrainFromFolders(TokenDictionary& dictionary, const std::string& spamFolder, const std::string& hamFolder);
// A new dictionary from both folders, purged and saved. 1.
int CreateDictionary(TokenDictionary& dictionary, const std::string& spamFolder, const std::string& hamFolder,
                     const std::string& name);
// Loads, trains both folders in, saves. 1.
int MergeIntoDictionary(TokenDictionary& dictionary, const std::string& spamFolder, const std::string& hamFolder,
                        const std::string& name);
// Loads, cleanses, saves. 1.
int PruneDictionary(TokenDictionary& dictionary, const std::string& name);
// Scores every message of the folder against the loaded dictionary and
// prints how they spread over ten score bands; the number of messages (0
// when the folder cannot be listed). A message that cannot be read counts
// but lands in no band.
int32_t VerifyFolder(TokenDictionary& dictionary, const std::string& folder);

}  // namespace zv::bayes

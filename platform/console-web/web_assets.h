// The files the web console serves as they are: the page, its style sheet
// and script, and the help topics under /help/. They are built into the
// program (no folder to install or to lose), each with its content type
// and an entity tag for revalidation.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zv::consoleweb {

struct Asset {
  std::string path;  // "/console.js", "/help/console.htm"
  std::string contentType;
  std::string_view bytes;
  std::string etag;  // quoted
};

// The asset served at a path, null when there is none.
const Asset* findAsset(std::string_view path);
const std::vector<Asset>& allAssets();

}  // namespace zv::consoleweb

// The internal file container, asset extraction and the packaging run.
#pragma once

#include <string>

void LOADINTERNAL(std::string name);
[[noreturn]] void LISTINTERNAL();
void UNZIP(std::string name);
void WIPE(std::string list);
void BATCHZIP(std::string names);
void BATCHSAVEINTERNAL();
void MYSHELL(std::string command);
void SAVEINTERNAL(std::string list);

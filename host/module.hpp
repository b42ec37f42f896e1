#pragma once

/// The host's object for a loaded module. A module `name` exports one function, which the host calls at every load:
///
///     extern "C" void name_initialize(char* data, int size, LAOBJ* module);
///
/// `data` and `size` locate constants that the host keeps for the module. An exception ends the load where it stands.
class LAOBJ;

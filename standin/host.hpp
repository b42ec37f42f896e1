#pragma once

#include <string_view>

#include "standin/console/console.hpp"
#include "standin/dialogs/dialogs.hpp"
#include "standin/lisp/lisp.hpp"
#include "standin/model/elements.hpp"
#include "standin/model/feedback.hpp"
#include "standin/model/model.hpp"
#include "standin/model/packages.hpp"
#include "standin/model/settings.hpp"
#include "standin/model/viewports.hpp"
#include "standin/pdm/peer.hpp"
#include "standin/pdm/vault.hpp"
#include "standin/system/commands.hpp"
#include "standin/system/events.hpp"
#include "standin/system/files.hpp"
#include "standin/system/seal.hpp"
#include "standin/system/system.hpp"
#include "standin/ui/screen.hpp"
#include "standin/ui/shells.hpp"

namespace standin {

/// The stand-in host: its services, each built on those before it. A process has one at a time.
class Host {
public:
    /// With `reader_early`, the reader of files from elsewhere is started first, and readies itself while the host
    /// does: for a host that a user types into, whose first file should not wait for it.
    explicit Host(Screen::Sink sink, bool reader_early = false);
    /// Raises the terminate event.
    ~Host();

    /// Loads the add-on and both modules. What fails is shown as an error, and the rest is loaded all the same.
    void load_conduva();

    // The steps of that, which throw.
    void load_addon();
    void load_module(std::string_view name);

    PackageReader package_reader;
    Screen screen;
    Lisp lisp;
    TemporaryFolder temporary_folder;
    System system;
    Commands commands;
    Events events;
    Shells shells;
    Model model;
    Elements elements;
    ModelSettings model_settings;
    Viewports viewports;
    Arrows arrows;
    Quickviews quickviews;
    SealKeys seal_keys;
    Vault vault;
    Peer peer;
    Dialogs dialogs;
    Console console;
};

}  // namespace standin

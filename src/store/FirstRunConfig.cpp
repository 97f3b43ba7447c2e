/*
 * Gives well-known applications a predefined tag on a first run. A fixed table of tags and desktop
 * ids is flattened into pairs, and loadPredefinedAppTags joins each pair with each applications
 * folder to get full entry paths. The two apply methods walk those paths and set the tags through
 * the shared data store, so the loading must come first: with an empty map they tag nothing. The
 * set of paths returned by the first apply method is what the second takes and extends, which
 * keeps an application from being tagged twice.
 */
#include "store/FirstRunConfig.h"

#include "platform/foundation/Paths.h"
#include "store/DataStorage.h"
#include "store/LocalizedStrings.h"

namespace frelt {

namespace {

// One tag with the desktop ids that receive it.
struct TagGroup {
    // Points at the localized string rather than holding its text; the text is read when
    // predefinedDesktopIds() calls value().
    const LocalizedString* tag;
    std::vector<const char*> desktopIds;
};

// The kinds of applications each tag gathers: office work, the desktop's own
// office suite and the other common one, programming, graphics, utilities of
// others and of the desktop itself, web design, video editing, text editors
// and backups. An application comes under the id its package gives it: the
// distribution's, the Flatpak's, or the snap's ("<snap>_<app>.desktop").
const std::vector<TagGroup>& tagGroups() {
    // Built on the first call and kept. The order of the groups counts: should an id stand in two
    // of them, the earlier group's tag wins when the paths are loaded.
    static const std::vector<TagGroup> groups = {
        {&L10n::predefinedTag_Office,
         {"org.gnome.Calendar.desktop", "org.gnome.Contacts.desktop", "org.gnome.Evince.desktop",
          "org.gnome.Evolution.desktop", "org.gnome.Maps.desktop", "org.gnome.Notes.desktop",
          "org.kde.kaddressbook.desktop", "org.kde.kmail2.desktop", "org.kde.korganizer.desktop",
          "org.kde.okular.desktop", "org.kde.marble.desktop", "org.mozilla.Thunderbird.desktop",
          "thunderbird.desktop", "thunderbird_thunderbird.desktop", "com.github.xournalpp.xournalpp.desktop", "gnucash.desktop",
          "org.gnome.Papers.desktop", "simple-scan.desktop", "org.freeplane.App.desktop"}},
        {&L10n::predefinedTag_Office_LibreOffice,
         {"libreoffice-writer.desktop", "libreoffice-calc.desktop", "libreoffice-impress.desktop",
          "libreoffice-draw.desktop", "libreoffice-startcenter.desktop", "org.libreoffice.LibreOffice.desktop"}},
        {&L10n::predefinedTag_Office_OtherSuites,
         {"onlyoffice-desktopeditors.desktop", "org.onlyoffice.desktopeditors.desktop", "wps-office-wps.desktop",
          "wps-office-et.desktop", "wps-office-wpp.desktop"}},
        {&L10n::predefinedTag_Development,
         {"code.desktop", "code_code.desktop", "codium.desktop", "com.visualstudio.code.desktop", "jetbrains-pycharm-ce.desktop",
          "pycharm-community_pycharm-community.desktop", "org.gnome.Builder.desktop", "org.kde.kdevelop.desktop",
          "org.qt-project.qtcreator.desktop", "eclipse.desktop"}},
        {&L10n::predefinedTag_Development_Tools,
         {"org.gnome.gitg.desktop", "git-cola.desktop", "org.gnome.meld.desktop", "org.zealdocs.zeal.desktop",
          "zeal.desktop", "sqlitebrowser.desktop", "org.gnome.GHex.desktop", "d-feet.desktop"}},
        {&L10n::predefinedTag_Graphics,
         {"gimp.desktop", "org.gimp.GIMP.desktop", "gimp_gimp.desktop", "org.inkscape.Inkscape.desktop",
          "inkscape.desktop", "inkscape_inkscape.desktop", "org.kde.krita.desktop", "krita_krita.desktop",
          "blender.desktop", "org.blender.Blender.desktop", "blender_blender.desktop", "darktable.desktop",
          "org.darktable.Darktable.desktop", "rawtherapee.desktop", "org.kde.digikam.desktop",
          "org.gnome.Shotwell.desktop", "mypaint.desktop", "scribus.desktop", "org.kde.kolourpaint.desktop",
          "com.github.PintaProject.Pinta.desktop", "org.gnome.gThumb.desktop", "fontforge.desktop"}},
        {&L10n::predefinedTag_Tools,
         {"org.keepassxc.KeePassXC.desktop", "keepassxc_keepassxc.desktop", "1password.desktop", "bitwarden.desktop",
          "bitwarden_bitwarden.desktop", "org.gnome.FileRoller.desktop",
          "org.kde.ark.desktop", "filezilla.desktop", "org.gnome.baobab.desktop", "org.kde.filelight.desktop",
          "terminator.desktop", "com.gexperts.Tilix.desktop", "kitty.desktop", "Alacritty.desktop",
          "org.kde.yakuake.desktop", "doublecmd.desktop", "org.kde.krusader.desktop", "grsync.desktop",
          "org.bleachbit.BleachBit.desktop", "autokey-gtk.desktop", "org.gnome.Boxes.desktop",
          "virt-manager.desktop", "org.remmina.Remmina.desktop", "catfish.desktop"}},
        {&L10n::predefinedTag_Tools_System,
         {"org.gnome.Software.desktop", "org.kde.discover.desktop", "org.gnome.Calculator.desktop",
          "org.kde.kcalc.desktop", "org.gnome.SystemMonitor.desktop", "gnome-system-monitor.desktop",
          "org.kde.plasma-systemmonitor.desktop", "org.gnome.Logs.desktop", "org.gnome.DiskUtility.desktop",
          "org.kde.partitionmanager.desktop", "org.gnome.seahorse.Application.desktop", "org.kde.kwalletmanager5.desktop",
          "org.gnome.Screenshot.desktop", "org.kde.spectacle.desktop", "org.gnome.Terminal.desktop",
          "org.gnome.Console.desktop", "org.kde.konsole.desktop", "xfce4-terminal.desktop", "org.gnome.Settings.desktop",
          "gnome-control-center.desktop", "systemsettings.desktop", "org.gnome.Nautilus.desktop",
          "org.kde.dolphin.desktop", "thunar.desktop", "org.gnome.Characters.desktop", "org.gnome.font-viewer.desktop",
          "blueman-manager.desktop", "org.gnome.ColorProfileViewer.desktop", "org.kde.kinfocenter.desktop"}},
        {&L10n::predefinedTag_Webdesign,
         {"bluefish.desktop", "brackets.desktop", "kompozer.desktop", "pinegrow.desktop", "xampp-manager.desktop"}},
        {&L10n::predefinedTag_Video,
         {"org.kde.kdenlive.desktop", "kdenlive_kdenlive.desktop", "org.openshot.OpenShot.desktop", "openshot-qt.desktop", "org.pitivi.Pitivi.desktop",
          "org.shotcut.Shotcut.desktop", "shotcut.desktop", "com.obsproject.Studio.desktop", "obs-studio_obs-studio.desktop", "natron.desktop"}},
        {&L10n::predefinedTag_Textedit,
         {"org.gnome.TextEditor.desktop", "org.gnome.gedit.desktop", "org.kde.kate.desktop", "org.kde.kwrite.desktop",
          "org.xfce.mousepad.desktop", "geany.desktop", "sublime_text.desktop", "gvim.desktop", "vim.desktop",
          "nvim.desktop", "emacs.desktop",
          "pluma.desktop", "xed.desktop"}},
        {&L10n::predefinedTag_Backup,
         {"org.gnome.DejaDup.desktop", "timeshift-gtk.desktop", "backintime-qt.desktop"}},
    };
    return groups;
}

}  // namespace

// Flattens the groups into one row per id, group by group, so the first row pairs
// "org.gnome.Calendar.desktop" with the text of predefinedTag_Office. Callers may keep the
// reference, since the rows live in a static.
const std::vector<std::pair<std::string, std::string>>& FirstRunConfig::predefinedDesktopIds() {
    // Each tag name is looked up once and kept for the process.
    static const std::vector<std::pair<std::string, std::string>> rows = [] {
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& group : tagGroups())
            for (const char* id : group.desktopIds) out.emplace_back(id, group.tag->value());
        return out;
    }();
    return rows;
}

// Makes a row for every folder and id without looking at the disk, so most paths may name no
// installed application. With the folder "/usr/share/applications", the id "gimp.desktop" becomes
// "/usr/share/applications/gimp.desktop"; two folders give each id two rows.
void FirstRunConfig::loadPredefinedAppTags() {
    // Needed before a reload: emplace leaves an existing key as it is, so old rows would otherwise
    // keep their old tags.
    predefinedAppTag.clear();
    for (const auto& folder : platform::Paths::applicationFolders())
        for (const auto& [id, tag] : predefinedDesktopIds()) predefinedAppTag.emplace((folder / id).string(), tag);
}

// Goes through the map in path order and offers every row to the store. Only paths for which
// setTag answers true are returned, so a later call can still try the others.
std::set<std::string> FirstRunConfig::applyPredefinedAppTags() {
    const auto store = DataStorage::shared();
    std::set<std::string> tagged;
    for (const auto& [path, tag] : predefinedAppTag)
        if (store->setTag(path, tag)) tagged.insert(path);
    // Rebuilds once after the whole loop instead of once per tag, and does so even when nothing
    // was tagged.
    store->rebuildData(RebuildDataReason::firstRun);
    return tagged;
}

// Unlike the first pass, this one looks at the entry before tagging it, and it leaves the store
// alone when there is nothing new.
void FirstRunConfig::applyPredefinedAppTagsToNewApplications(std::set<std::string>& tagged) {
    const auto store = DataStorage::shared();
    bool any = false;
    for (const auto& [path, tag] : predefinedAppTag) {
        // A path tagged earlier is passed over even if its entry has no tag now, so a tag the user
        // took off does not come back.
        if (tagged.count(path)) continue;
        const auto entry = store->entryWithPath(path);
        // Neither case is recorded in `tagged`: an application whose entry is not there yet gets
        // its tag in a later call, once the entry exists.
        if (!entry || !entry->tags().empty()) continue;
        if (store->setTag(path, tag)) {
            // Recorded only after setTag succeeds, so a refused path remains open for the next
            // call.
            tagged.insert(path);
            any = true;
        }
    }
    // Without a new tag the rebuild is skipped, so repeated calls that find nothing cost only the
    // lookups.
    if (any) store->rebuildData(RebuildDataReason::firstRun);
}

}  // namespace frelt

#pragma once

#include <QString>
#include <QStringList>

#include "shell/api/autostart.h"
#include "shell/autostart/autostart_entry.h"

namespace shell::autostart {

// The user's autostart entry on disk. Folders come from the XDG base-directory variables, read
// on every call; the file is written atomically (a temporary file renamed over it).
class AutostartFiles : public AutostartFacility {
  public:
    AutostartFiles(QString application_id, EntryFields fields);

    Result<bool> enabled() override;
    Result<> set_enabled(bool on) override;

    // $XDG_CONFIG_HOME/autostart/<application id>.desktop.
    QString user_file_path() const;

  private:
    struct Files {
        std::optional<std::string> user;
        std::optional<std::string> system;
    };
    Result<Files> read_files() const;

    QString file_name_;
    EntryFields fields_;
};

}  // namespace shell::autostart

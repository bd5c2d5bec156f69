#pragma once
// A whole project for the road tests, made at test time in a temporary folder: a base folder of
// documents, the project database beside its project folder, the program settings with the
// stand-in player, and the steps the generator window takes (create, read the folder, save and
// deploy, publish, open again) through the publishing job's own step functions, without any
// window. RunJob runs the whole job on the project, as the command line does.

#include <filesystem>
#include <memory>
#include <string>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <fcntl.h>
#include <unistd.h>

#include "engine/ProjectPassword.h"
#include "engine/PublishJob.h"
#include "tests/engine/support/RoadTestSupport.h"
#include "tests/common/TestSupport.h"
#include "engine/ThreadCopyDeployFiles.h"
#include "engine/ThreadOpenProject.h"
#include "engine/ThreadSaveProject.h"
#include "engine/ZipStreamWriter.h"
#include "shared/core/ZyLog.h"
#include "engine/acrdbUtils.h"
#include "engine/clQrnConfig.h"
#include "engine/clQrnVideoFile.h"
#include "engine/clQrnfile.h"
#include "shared/core/inidrell.h"

namespace roadtest {

inline const std::string kRoadPassword = "road test password";

// A one-page PDF document; extra bytes go into a second content stream (a large document).
inline void WritePdf(const fs::path& file, const std::string& extra = "") {
    fs::create_directories(file.parent_path());
    QPDF pdf;
    pdf.emptyPDF();
    QPDFObjectHandle page = QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] >>");
    page.replaceKey("/Contents", pdf.newStream("BT ET\n"));
    if (!extra.empty()) {
        QPDFObjectHandle data = pdf.newStream(extra);
        data.replaceDict(QPDFObjectHandle::parse("<< /Length " + std::to_string(extra.size()) + " >>"));
        page.replaceKey("/PieceInfo", QPDFObjectHandle::parse("<< >>"));
        page.getKey("/PieceInfo").replaceKey("/Data", data);
    }
    QPDFPageDocumentHelper(pdf).addPage(pdf.makeIndirectObject(page), false);
    QPDFWriter writer(pdf, file.c_str());
    writer.setStaticID(true);
    writer.setCompressStreams(false);
    writer.write();
}

// A minimal Office Open XML package (enough for the ribbon injection).
inline void WriteOfficePackage(const fs::path& file) {
    testsupport::TempDir parts("pkg");
    WriteBytes(parts / "[Content_Types].xml",
               "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
               "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>");
    WriteBytes(parts / "_rels" / ".rels",
               "<?xml version=\"1.0\"?><Relationships "
               "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
               "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
               "Target=\"doc/main.xml\"/></Relationships>");
    WriteBytes(parts / "doc" / "main.xml", "<?xml version=\"1.0\"?><main/>");
    fs::create_directories(file.parent_path());
    const int fd = open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot create " + file.string());
    TZipStreamWriter writer(fd);
    const bool ok = ZipFolderIntoWriter(writer, parts.str()) && writer.Finish();
    close(fd);
    if (!ok) throw std::runtime_error("cannot write " + file.string());
}

// Leading bytes of an MP4 file, which the media library accepts.
inline std::string Mp4Bytes(const std::string& tail) {
    return std::string("\0\0\0\x18" "ftypisom\0\0\x02\0isomiso2", 24) + tail;
}

// A real log writing into a private folder, installed as the process log.
class RoadLog {
public:
    RoadLog() : log_("HKEY_CURRENT_USER", "Software\\CorvantisTests\\RoadLog", "RoadTest", "") {
        log_.SetLogPath(dir_.str());
        log_.SetEnabled(true);
        SetLog(&log_);
    }
    ~RoadLog() {
        SetLog(nullptr);
        log_.CloseLogFile();
    }
    RoadLog(const RoadLog&) = delete;
    RoadLog& operator=(const RoadLog&) = delete;

    std::string Text() {
        log_.CloseLogFile();
        std::string all;
        for (const auto& entry : fs::directory_iterator(dir_.path()))
            if (entry.is_regular_file()) all += testsupport::ReadFileText(entry.path());
        return all;
    }
    bool Has(const std::string& piece) { return Text().find(piece) != std::string::npos; }

private:
    testsupport::TempDir dir_{"roadlog"};
    TLog log_;
};

class RoadProject {
public:
    explicit RoadProject(const std::string& name = "Show") : name_(name) {
        // The log's folder is made before TMPDIR points at the folder that must stay empty.
        log_ = std::make_unique<RoadLog>();
        fs::create_directories(temp_);
        fs::create_directories(projects_);
        tmpEnv_ = std::make_unique<testsupport::ScopedEnv>("TMPDIR", temp_.string());
        ini_ = std::make_unique<TDrellIni>();
        ini_->Dbg->SetBoolean(true);
        ini_->PlayerFile->SetString(StandInPlayer().string());
        SetDrellIni(ini_.get());
        SetProjectDatabasePasswordSource([] { return kRoadPassword; });
    }
    ~RoadProject() {
        store.Close();
        log_.reset();
        SetProjectDatabasePasswordSource(nullptr);
        SetDrellIni(nullptr);
    }
    RoadProject(const RoadProject&) = delete;
    RoadProject& operator=(const RoadProject&) = delete;

    // The documents of the base folder: PDFs, a PowerPoint and an Excel package, a video, a file
    // in a subfolder and a program as start file.
    void MakeBaseFolder() {
        WritePdf(base_ / "Manual.pdf");
        WritePdf(base_ / "sub" / "Guide.pdf");
        WriteOfficePackage(base_ / "deck.pptx");
        WriteOfficePackage(base_ / "sheet.xlsx");
        WriteBytes(base_ / "clip.mp4", Mp4Bytes(RandomBytes(5000, 11)));
        WriteBytes(base_ / "sub" / "readme.txt", TextBytes(3000));
        WriteBytes(base_ / "start.exe", "MZ" + RandomBytes(2000, 12));
    }

    // Creates the project database and opens it through the job's open step, as the window does
    // for a new project. The PDF passwords are fixed so that the tests can open the published
    // documents.
    bool Create(bool videoProject = false) {
        if (!CreateProjectDatabase(ProjectFile())) return false;
        TLoadProjectRequest load;
        load.File = ProjectFile();
        load.Name = name_;
        load.IsNew = true;
        load.BeforeReadingLists = [this, videoProject](TQrnConfig& settings) {
            settings.IsVideoProject = videoProject;
            settings.BasePath = base_.string() + "/";
            settings.Productname = "Show Case";
            settings.PDFOwnerPassword = "owner-secret-1234567890";
            settings.PDFUserPassword = "user-secret-1234567890";
        };
        return LoadProject(load, State()).Outcome == TLoadProjectOutcome::Loaded;
    }

    // The publisher reads the base folder and picks the start file.
    void ReadFolder(const std::string& startFile) {
        if (config.IsVideoProject) {
            videoFiles.ReadFolder(config.BasePath, true, name_, ProjectFile());
            videoFiles.SetStartFileByName(startFile);
        } else {
            files.ReadFolder(config.BasePath, true, name_, ProjectFile());
            files.SetStartFile(files.FindByFilename(startFile));
        }
    }

    // The window's prepare (or save) through the job's save step; the database is closed after.
    int Save(bool saveOnly, bool zip = false) {
        TSaveStepRequest save;
        save.ProjectFile = ProjectFile();
        save.PublicationName = name_;
        save.SaveOnly = saveOnly;
        save.ZipOutput = zip;
        save.IconPicture = iconPicture;
        save.SplashPicture = splashPicture;
        lastSave = SaveAndDeployProject(save, State());
        return lastSave.Code;
    }

    // Opens the project again through the job's open step, as the window does after every save.
    bool Reopen() {
        store.Close();
        config = TQrnConfig();
        videoFiles.Clear();
        TLoadProjectRequest load;
        load.File = ProjectFile();
        load.Name = name_;
        return LoadProject(load, State()).Outcome == TLoadProjectOutcome::Loaded;
    }

    // Publishes one kind through the job's publish step, as the publish commands do.
    int Publish(int kind) {
        TPublishKindRequest publish;
        publish.ProjectFile = ProjectFile();
        publish.PublicationName = name_;
        publish.Kind = kind;
        return PublishOneKind(publish, State()).Code;
    }

    // The publishing job on the stored project (the project database is closed first).
    TPublishJobResult RunJob(const std::vector<int>& kinds,
                             std::function<void(TPublishJobStep, const std::string&)> progress = {},
                             const std::atomic<bool>* cancel = nullptr) {
        store.Close();
        TPublishRequest request;
        request.ProjectFile = ProjectFile();
        request.Kinds = kinds;
        request.Progress = std::move(progress);
        request.Cancel = cancel;
        return RunPublishJob(request);
    }

    fs::path Base() const { return base_; }
    std::string ProjectFile() const { return (projects_ / (name_ + ".qrn")).string(); }
    fs::path ProjectFolder() const { return projects_ / name_; }
    fs::path WorkFolder() const { return ProjectFolder() / "Work"; }
    fs::path PublishFolder(int kind) const {
        return ProjectFolder() / (kind == kPublishKindCD ? "Publish CD" : kind == kPublishKindEXE ? "Publish EXE" : "Publish USB");
    }
    fs::path Temp() const { return temp_; }
    fs::path Dir() const { return dir_.path(); }
    const std::string& Name() const { return name_; }
    TDrellIni& Ini() { return *ini_; }
    RoadLog& Log() { return *log_; }

    TQrnConfig config;
    TQrnFiles files;
    TQrnVideoFiles videoFiles;
    TProjectStore store;
    TPictureBytes iconPicture;
    TPictureBytes splashPicture;
    TSaveStepResult lastSave;  // of the last Save

    TProjectState State() { return {config, files, videoFiles, store}; }

private:
    std::string name_;
    testsupport::TempDir dir_{"road"};
    testsupport::ScopedRegistry registry_;
    fs::path temp_ = dir_ / "tmp";
    fs::path base_ = dir_ / "Base Files";
    fs::path projects_ = dir_ / "projects";
    std::unique_ptr<testsupport::ScopedEnv> tmpEnv_;
    std::unique_ptr<TDrellIni> ini_;
    std::unique_ptr<RoadLog> log_;
};

}  // namespace roadtest

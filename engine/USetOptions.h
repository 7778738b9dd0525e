// The source and destination sides of a session and the map between their items.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "persistence/UDataConvertModel.h"

namespace ostrella {

class TDestOptions;
class TSourceOptions;
class TSourceSetChoiceOptions;

// The source side: one source (one-to-one) or a set of sources read one after another.
class TSourceSetOptions : public TDataConvertModel {
public:
    TSourceSetOptions(std::string sourceType, std::unique_ptr<TSourceOptions> sourceOptions);
    ~TSourceSetOptions() override;

    virtual void AfterConvertAll(const std::vector<std::string>& names) = 0;
    virtual void SelectItem(int index) = 0;
    virtual int ItemCount() const = 0;
    virtual std::string GetDisplayText() const = 0;
    // The source of item number index as the run names it (its file), also when the item could not
    // be configured; empty when the set has no such item.
    virtual std::string ItemSourceDisplayName(int index) const = 0;

    const std::string& SourceType() const { return m_SourceType; }
    TSourceOptions& SourceOptions() const { return *m_SourceOptions; }

protected:
    std::string m_SourceType;
    std::unique_ptr<TSourceOptions> m_SourceOptions;
};

class T1ItemSourceSetOptions : public TSourceSetOptions {
public:
    using TSourceSetOptions::TSourceSetOptions;
    std::string ClassName() const override { return "T1ItemSourceSetOptions"; }
    void SaveToFile(TIniFile& file, std::string_view section) override;
    void LoadFromFile(const TIniFile& file, std::string_view section) override;
    void LoadValuesFromFile(const TIniFile& file, std::string_view section) override;
    bool SameAs(const TDataConvertModel& other) const override;
    std::string GetDescription() const override;
    void AfterConvertAll(const std::vector<std::string>&) override {}
    void SelectItem(int) override {}
    int ItemCount() const override { return 1; }
    std::string GetDisplayText() const override;
    std::string ItemSourceDisplayName(int index) const override;
};

// A set of sources (the files of a folder) read into one target.
class TNItemSourceSetOptions : public TSourceSetOptions {
public:
    TNItemSourceSetOptions(std::string sourceType, std::string setType, std::unique_ptr<TSourceOptions> sourceOptions,
                           std::unique_ptr<TSourceSetChoiceOptions> choice);
    ~TNItemSourceSetOptions() override;
    std::string ClassName() const override { return "TNItemSourceSetOptions"; }
    // The choice first, then the source options, into the same section.
    void SaveToFile(TIniFile& file, std::string_view section) override;
    // The choice; the source options only when the file was saved with them ("MapColumns=");
    // then the source options point at the choice's first file.
    void LoadFromFile(const TIniFile& file, std::string_view section) override;
    void LoadValuesFromFile(const TIniFile& file, std::string_view section) override;
    bool SameAs(const TDataConvertModel& other) const override;
    // Re-scans the folder.
    void AfterLoad() override;
    std::string GetDescription() const override;
    void AfterConvertAll(const std::vector<std::string>& names) override;
    void SelectItem(int index) override;
    int ItemCount() const override;
    std::string GetDisplayText() const override;
    // The full path of the choice's file number index.
    std::string ItemSourceDisplayName(int index) const override;

    const std::string& SetType() const { return m_SetType; }
    TSourceSetChoiceOptions& Choice() const { return *m_Choice; }

private:
    std::string m_SetType;
    std::unique_ptr<TSourceSetChoiceOptions> m_Choice;
};

// The destination side: one target table.
class TDestSetOptions : public TDataConvertModel {
public:
    TDestSetOptions(std::string destType, std::unique_ptr<TDestOptions> destOptions);
    ~TDestSetOptions() override;
    virtual std::string GetDisplayText() const = 0;
    const std::string& DestType() const { return m_DestType; }
    TDestOptions& DestOptions() const { return *m_DestOptions; }

protected:
    std::string m_DestType;
    std::unique_ptr<TDestOptions> m_DestOptions;
};

class T1ItemDestSetOptions : public TDestSetOptions {
public:
    using TDestSetOptions::TDestSetOptions;
    std::string ClassName() const override { return "T1ItemDestSetOptions"; }
    void SaveToFile(TIniFile& file, std::string_view section) override;
    void LoadFromFile(const TIniFile& file, std::string_view section) override;
    void LoadValuesFromFile(const TIniFile& file, std::string_view section) override;
    bool SameAs(const TDataConvertModel& other) const override;
    std::string GetDescription() const override;
    std::string GetDisplayText() const override;
};

// Which source item goes to which target; saves nothing in this system.
class TItemMapOptions : public TDataConvertModel {
public:
    void SetSourceSet(TSourceSetOptions* sourceSet) { m_SourceSet = sourceSet; }
    void SetDestSet(TDestSetOptions* destSet) { m_DestSet = destSet; }
    int ItemCount() const;
    virtual void ConfigOne(int index) = 0;
    virtual void AfterConvertOne(int) {}

    void SaveToFile(TIniFile&, std::string_view) override {}
    void LoadFromFile(const TIniFile&, std::string_view) override {}
    bool SameAs(const TDataConvertModel&) const override { return true; }

protected:
    TSourceSetOptions* m_SourceSet = nullptr;  // the session's; not owned
    TDestSetOptions* m_DestSet = nullptr;      // the session's; not owned
};

class T1To1ItemMapOptions : public TItemMapOptions {
public:
    std::string ClassName() const override { return "T1To1ItemMapOptions"; }
    void ConfigOne(int) override {}
};

// Points the source at item `index` and tells the destination where in the run it stands.
class TNTo1ItemMapOptions : public TItemMapOptions {
public:
    std::string ClassName() const override { return "TNTo1ItemMapOptions"; }
    void ConfigOne(int index) override;
};

}  // namespace ostrella

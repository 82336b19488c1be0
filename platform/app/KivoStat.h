// One named, typed setting of the settings store. A setter makes the entry its type and resets the
// other value fields; readers take their own field whatever the type, so an entry of another type
// reads as 0 or empty.
#pragma once

#include <cstdint>

#include "KolvarString.h"

class CKivoStat {
public:
    enum : int {
        TYPE_INT = 0,
        TYPE_FLAG = 1,
        TYPE_STRING = 2,
        TYPE_RAW = 3 // kept from the file and written back; nothing in the program sets it
    };

    CKivoStat() = default;
    explicit CKivoStat(const CKolvarString& name) : m_name(name) {}

    void SetInt(int32_t value);
    void SetBool(int32_t value);
    void SetString(const CKolvarString& value);
    void SetRaw(int32_t value);

    int GetType() const { return m_type; }
    const CKolvarString& GetName() const { return m_name; }
    int32_t GetInt() const { return m_intValue; }
    int32_t GetBool() const { return m_flagValue; }
    const CKolvarString& GetString() const { return m_stringValue; }
    int32_t GetRaw() const { return m_rawValue; }

private:
    void Reset(int type);

    int m_type = TYPE_INT;
    CKolvarString m_name;
    int32_t m_intValue = 0;
    int32_t m_flagValue = 0;
    CKolvarString m_stringValue;
    int32_t m_rawValue = 0;
};

/*
 * Stores one typed value per entry: a setter runs Reset first, because storing before it would
 * lose the new value; Reset leaves the name alone.
 */
#include "KivoStat.h"

void CKivoStat::Reset(int type)
{
    m_type = type;
    m_intValue = 0;
    m_flagValue = 0;
    m_stringValue.Clear();
    m_rawValue = 0;
}

void CKivoStat::SetInt(int32_t value)
{
    Reset(TYPE_INT);
    m_intValue = value;
}

void CKivoStat::SetBool(int32_t value)
{
    Reset(TYPE_FLAG);
    m_flagValue = value;
}

void CKivoStat::SetString(const CKolvarString& value)
{
    Reset(TYPE_STRING);
    m_stringValue = value;
}

void CKivoStat::SetRaw(int32_t value)
{
    Reset(TYPE_RAW);
    m_rawValue = value;
}

// CKivoMenuState: the hosted game's data files. After the owned items the lobby lists the game's
// files; each must lie complete in the user data folder before the game is told its data is ready.

#include "KivoMenuState.h"

#include <cstring>

#include "KivoGameState.h"
#include "KivoNetworkSession.h"
#include "KivoplayApplication.h"
#include "KolvarFile.h"
#include "KolvarMD5.h"

void CKivoMenuState::GetGameDataPath(int fileId, CKolvarString& out)
{
    out = CKolvarString();
    if (!m_application || !m_gameState)
        return;
    CKolvarString name;
    name.Format(L"data_%d_%d.kmp", m_gameState->GetGameId(), fileId);
    m_application->GetUserDataPath(out, name);
}

bool CKivoMenuState::IsDataFileOwned(int fileId) const
{
    for (int i = 0; i < m_ownedGames.count; ++i)
        if (m_ownedGames.data[i].dataFileId == fileId)
            return true;
    return false;
}

bool CKivoMenuState::IsFileIntact(const CKolvarString& path, int size, const unsigned char* digest)
{
    CKolvarFile file;
    if (file.Open(path, KE_FILE_READ) != 1)
        return false;
    bool intact = false;
    if (file.GetSize() == size && m_transferBuffer) {
        CMD5 md5;
        md5.Init();
        for (;;) {
            int got = file.Read(m_transferBuffer, kTransferBufferSize);
            if (got <= 0)
                break;
            md5.Update(m_transferBuffer, static_cast<size_t>(got));
        }
        md5.Final();
        intact = std::memcmp(md5.GetDigest(), digest, 16) == 0;
    }
    file.Close();
    return intact;
}

void CKivoMenuState::OnGameDataFileList(const CKolvarArray<ItemData>& files)
{
    for (int i = 0; i < files.count; ++i) {
        const ItemData& record = files.data[i];
        GameDataEntry* entry = nullptr;
        for (int k = 0; k < m_gameDataList.count && !entry; ++k)
            if (m_gameDataList.data[k].fileId == record.fileId)
                entry = &m_gameDataList.data[k];
        if (entry) {
            CKolvarString path;
            GetGameDataPath(record.fileId, path);
            bool wanted = record.version != 0 || IsDataFileOwned(record.fileId);
            bool same = entry->size == record.size && entry->version == record.version &&
                        std::memcmp(entry->digest, record.digest, 16) == 0;
            if (wanted && !CKolvarFile::Exists(path)) {
                entry->verified = 0;
                entry->state = -1;
            } else {
                entry->verified = same ? 1 : 0;
                entry->state = same ? 1 : -1;
            }
        } else {
            m_gameDataList.SetAtGrow(m_gameDataList.count, GameDataEntry());
            entry = &m_gameDataList.data[m_gameDataList.count - 1];
        }
        entry->fileId = record.fileId;
        entry->version = record.version;
        std::memcpy(entry->digest, record.digest, 16);
        entry->size = record.size;
    }
    m_dataListReceived = 1;
}

void CKivoMenuState::UpdateGameDataDownload()
{
    if (!m_dataListReceived || m_inMatch)
        return;
    IKivoNetworkSession* session = m_application ? m_application->GetNetworkSession() : nullptr;
    bool allDone = true;
    for (int i = 0; i < m_gameDataList.count; ++i) {
        GameDataEntry& entry = m_gameDataList.data[i];
        if (entry.state == 0) {
            allDone = false;
            continue;
        }
        if (entry.state != -1)
            continue;
        CKolvarString path;
        GetGameDataPath(entry.fileId, path);
        if (IsFileIntact(path, entry.size, entry.digest)) {
            entry.verified = 1;
            entry.state = 1;
            continue;
        }
        // A version-0 file that no owned game uses is not needed at all.
        if (entry.version == 0 && !IsDataFileOwned(entry.fileId) && !CKolvarFile::Exists(path)) {
            entry.state = 1;
            continue;
        }
        entry.state = 0;
        entry.verified = 0;
        CKolvarFile::Delete(path);
        if (session)
            session->RequestGameDataChunk(entry.fileId, 0, kTransferBufferSize);
        allDone = false;
    }
    if (!allDone) {
        // Shown again every frame, so its own time-out never closes it while files arrive.
        ShowLoadingDialog(Text(33), Text(34));
        m_reopenMenu = 0;
        return;
    }
    m_dataListReceived = 0;
    if (m_itemsLoaded) {
        m_itemsLoaded = 0;
        if (m_gameState)
            m_gameState->OnGameDataReady();
    }
    HideLoadingDialog();
}

void CKivoMenuState::OnGameDataChunk(int fileId, int offset, const char* data, int length, int remaining)
{
    if (length <= 0 || !data)
        return;
    CKolvarString path;
    GetGameDataPath(fileId, path);
    CKolvarFile file;
    // A file that cannot be opened stops its download: the entry stays downloading.
    if (file.Open(path, KE_FILE_APPEND) != 1)
        return;
    if (file.Seek(offset, KE_SEEK_SET) == offset)
        file.Write(data, length);
    file.Close();
    IKivoNetworkSession* session = m_application ? m_application->GetNetworkSession() : nullptr;
    if (remaining > 0) {
        if (session)
            session->RequestGameDataChunk(fileId, offset + length,
                                          remaining < kTransferBufferSize ? remaining : kTransferBufferSize);
        return;
    }
    for (int i = 0; i < m_gameDataList.count; ++i)
        if (m_gameDataList.data[i].fileId == fileId) {
            m_gameDataList.data[i].verified = 1;
            m_gameDataList.data[i].state = 1;
        }
}

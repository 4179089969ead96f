#pragma once

#include "CAutoDispatchTable.h"
#include "CScpiSaveFolder.h"
#include "CScpiTree.h"
#include "CTarvikAppAutoProxy.h"
#include "ScpiCommand.h"

#include <QVariant>

#include <optional>
#include <string>
#include <vector>

class CScpiLock;
class CScpiSession;

// Runs parsed SCPI units against the instrument. Every setting, status
// value and job goes through the automation table by way of the proxy
// (CScpiTree names the member), so its type, check, busy refusal and change
// notification are the bus's; this class converts SCPI values to the
// member's type and the proxy's refusals to SCPI errors. The IEEE 488.2
// common commands and the server's own commands (error queue, data format,
// lock) are answered here. Owner thread only.
class CScpiDispatcher {
public:
    struct Identity {
        std::string maker = "Zelvorix";
        std::string model = "Tarvik plus";
        std::string serial;
        std::string version;
    };
    enum class Flow {
        Done,
        Wait,  // *OPC? or *WAI: the session waits until no operation is pending
    };

    CScpiDispatcher(CTarvikAppAutoProxy& proxy, CScpiLock& lock, Identity identity,
                    CScpiSaveFolder saveFolder);

    // Runs one unit; a query appends its answer.
    Flow Execute(CScpiSession& session, const ScpiCommand& command, std::vector<std::string>& answers);
    // A sweep or search runs: *OPC, *OPC? and *WAI wait for its end.
    bool OperationPending() const;
    // No operation is pending any more: the waiting session's answer, an
    // armed *OPC's event bit.
    void Complete(CScpiSession& session, std::vector<std::string>& answers);

    CTarvikAppAutoProxy& Proxy() { return m_proxy; }

private:
    Flow Common(CScpiSession& session, const ScpiCommand& command, std::vector<std::string>& answers);
    void Own(CScpiSession& session, const CScpiTree::Row& row, const ScpiCommand& command,
             std::vector<std::string>& answers);
    void Format(CScpiSession& session, const ScpiCommand& command, std::vector<std::string>& answers);
    void Member(CScpiSession& session, const CScpiTree::Row& row, const ScpiCommand& command,
                std::vector<std::string>& answers);
    void Get(CScpiSession& session, const CScpiTree::Row& row, int dispid, const ScpiCommand& command,
             std::vector<std::string>& answers);
    void Put(CScpiSession& session, const CScpiTree::Row& row, int dispid, const ScpiCommand& command);
    void Call(CScpiSession& session, const CScpiTree::Row& row, int dispid, const ScpiCommand& command,
              std::vector<std::string>& answers);
    void Reset(CScpiSession& session);
    bool Admitted(CScpiSession& session);
    bool Answer(CScpiSession& session, const CScpiTree::Row& row, const QVariant& value,
                std::vector<std::string>& answers);
    void JobFailed(CScpiSession& session, const CScpiTree::Row& row);
    // A parameter as the member's type, or the error queued and nullopt.
    std::optional<QVariant> ConvertNumber(CScpiSession& session, const CScpiTree::Row& row,
                                          const ScpiParam& param, CAutoDispatchTable::Type type);
    // The proxy's refusal as a SCPI error; false when there was one.
    static bool Report(CScpiSession& session, const CTarvikAppAutoProxy::Result& result,
                       const CScpiTree::Row& row);
    // A value of the table in the row's unit.
    static std::string ValueText(const QVariant& value, const CScpiTree::Row& row);

    CTarvikAppAutoProxy& m_proxy;
    CScpiLock& m_lock;
    Identity m_identity;
    CScpiSaveFolder m_saveFolder;
};

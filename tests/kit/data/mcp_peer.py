#!/usr/bin/env python3
"""A stand-in for the outside MCP server: it speaks to a bridge only through its files.

Every command prints one JSON line on success and exits 0; a mismatch prints the reason on
stderr and exits 1. Requests are written to a temporary name and renamed into place.
"""
import json
import os
import stat
import sys

PRESENCE_KEYS = ["format", "version", "instanceId", "product", "pluginVersion", "displayName",
                 "instanceName", "roleId", "instrumentId", "activeSectionName", "sectionCount",
                 "writable", "readOnlyReason", "revision", "contentRevision", "updatedAtMs",
                 "leaseUntilMs"]
RESPONSE_KEYS = ["format", "version", "requestId", "instanceId", "operation", "ok", "revision",
                 "contentRevision", "contentChanged", "changeId", "project", "payload",
                 "errorCode", "errorMessage"]
STATUS_KEYS = ["phase", "transactionId", "changeId", "leaseUntilMs", "currentRevision",
               "currentContentRevision", "currentJson", "nextRevision", "nextContentRevision",
               "nextJson", "lastRecoveryTransactionId", "lastRecoveryError"]


def fail(reason):
    sys.stderr.write(reason + "\n")
    sys.exit(1)


def read_exact_json(path, keys):
    raw = open(path, "rb").read()
    if any(b > 127 for b in raw):
        fail(path + ": not pure ASCII")
    if raw.replace(b"\r\n", b"").find(b"\n") >= 0 or raw.replace(b"\r\n", b"").find(b"\r") >= 0:
        fail(path + ": a line break other than CR LF")
    if raw.endswith(b"\n"):
        fail(path + ": ends with a line break")
    pairs = json.loads(raw.decode("ascii"), object_pairs_hook=lambda p: p)
    if [k for k, _ in pairs] != keys:
        fail(path + ": keys " + str([k for k, _ in pairs]))
    return json.loads(raw.decode("ascii"))


def check_modes(top):
    for folder, dirs, files in os.walk(top):
        for name in dirs + files:
            path = os.path.join(folder, name)
            mode = os.lstat(path).st_mode
            if stat.S_ISLNK(mode):
                continue
            if mode & 0o022:
                fail(path + ": writable by group or others")
    if os.lstat(top).st_mode & 0o077:
        fail(top + ": instance folder is not owner-only")


def write_then_rename(folder, name, text):
    requests = os.path.join(folder, "requests")
    staging = os.path.join(requests, "." + name + ".partial")
    with open(staging, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(staging, os.path.join(requests, name))


def command_presence(root):
    instances = sorted(os.listdir(root))
    if len(instances) != 1:
        fail("expected one instance folder, found " + str(instances))
    folder = os.path.join(root, instances[0])
    if sorted(os.listdir(folder)) != ["presence.json", "requests", "responses"]:
        fail("layout: " + str(sorted(os.listdir(folder))))
    presence = read_exact_json(os.path.join(folder, "presence.json"), PRESENCE_KEYS)
    if presence["format"] != "zavrok-mcp-instance" or presence["version"] != 1:
        fail("presence format")
    if presence["instanceId"] != instances[0]:
        fail("instance id differs from the folder name")
    if presence["leaseUntilMs"] != presence["updatedAtMs"] + 15000:
        fail("lease")
    if len(presence["contentRevision"]) != 64:
        fail("content revision")
    check_modes(folder)
    print(json.dumps({"folder": folder, "instanceId": presence["instanceId"],
                      "revision": presence["revision"], "displayName": presence["displayName"]}))


def command_send(folder, instance_id, request_id, operation, now, extra):
    request = {"format": "zavrok-mcp-request", "version": 1, "requestId": request_id,
               "instanceId": instance_id, "operation": operation,
               "createdAtMs": int(now), "expiresAtMs": int(now) + 60000}
    request.update(json.loads(extra))
    for key in [k for k, v in request.items() if v == "<absent>"]:
        del request[key]
    write_then_rename(folder, request_id + ".json", json.dumps(request))
    print(json.dumps({"sent": request_id}))


def command_raw(folder, file_name, text):
    write_then_rename(folder, file_name, text)
    print(json.dumps({"sent": file_name}))


def command_fill(folder, file_name, prefix, unit, count, suffix):
    prefix, unit, suffix = (("" if part == "-" else part) for part in (prefix, unit, suffix))
    write_then_rename(folder, file_name, prefix + unit * int(count) + suffix)
    print(json.dumps({"sent": file_name}))


def command_expect(folder, request_id, expected):
    path = os.path.join(folder, "responses", request_id + ".json")
    if not os.path.exists(path):
        fail("no response " + request_id)
    if os.path.exists(os.path.join(folder, "requests", request_id + ".json")):
        fail("request file still there: " + request_id)
    response = read_exact_json(path, RESPONSE_KEYS)
    if response["format"] != "zavrok-mcp-response" or response["version"] != 1:
        fail("response format")
    if response["requestId"] != request_id:
        fail("requestId " + response["requestId"])
    if not response["ok"] and (response["project"] is not None or response["contentChanged"]):
        fail("an error carries a project or a change")
    if response["operation"] == "get_transaction_status" and response["ok"]:
        if list(response["payload"].keys()) != STATUS_KEYS:
            fail("status keys " + str(list(response["payload"].keys())))
    for key, value in json.loads(expected).items():
        actual = response
        for part in key.split("."):
            actual = actual.get(part) if isinstance(actual, dict) else None
        if actual != value:
            fail(request_id + ": " + key + " is " + json.dumps(actual) + ", expected " + json.dumps(value))
    check_modes(folder)
    print(json.dumps(response))


def command_burst(folder, instance_id, count, now):
    for i in range(int(count)):
        request_id = "burst-%04d" % i
        request = {"format": "zavrok-mcp-request", "version": 1, "requestId": request_id,
                   "instanceId": instance_id, "operation": "get_json",
                   "createdAtMs": int(now), "expiresAtMs": int(now) + 600000}
        write_then_rename(folder, request_id + ".json", json.dumps(request))
    print(json.dumps({"sent": int(count)}))


def command_collect(folder, count):
    responses = os.path.join(folder, "responses")
    names = sorted(n for n in os.listdir(responses) if n.startswith("burst-"))
    if names != ["burst-%04d.json" % i for i in range(int(count))]:
        fail("answered: %d of %s" % (len(names), count))
    for name in names:
        response = read_exact_json(os.path.join(responses, name), RESPONSE_KEYS)
        if response["requestId"] != name[:-5] or not response["ok"]:
            fail("bad answer " + name)
    if [n for n in os.listdir(os.path.join(folder, "requests")) if n.startswith("burst-")]:
        fail("requests left")
    print(json.dumps({"answered": len(names)}))


def main(argv):
    commands = {"presence": command_presence, "send": command_send, "raw": command_raw, "fill": command_fill,
                "expect": command_expect, "burst": command_burst, "collect": command_collect}
    if len(argv) < 2 or argv[1] not in commands:
        fail("usage: mcp_peer.py " + "|".join(commands) + " ...")
    commands[argv[1]](*argv[2:])


if __name__ == "__main__":
    main(sys.argv)

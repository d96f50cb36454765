"""Another device of the same account, written for the live soak alone.

It speaks the service's protocol with nothing but `requests`: digest
sign-in, the folder and path listings, the document feed, the multipart
upload, the download and the few SOAP actions it needs. It shares no code
with the client under test, so it cannot share that client's
misunderstandings of the protocol.
"""
import hashlib
import time
import xml.etree.ElementTree as ET
from urllib.parse import quote

import requests
from requests.auth import HTTPDigestAuth

FS = "{http://api.quorvel.example/ns/fs}"
ATOM = "{http://www.w3.org/2005/Atom}"
CLIENT_ID = "livesoak-other-device"
# Documents a listing page holds at most.
PAGE = 1000


def ha1(user, realm, password):
    return hashlib.md5(f"{user}:{realm}:{password}".encode()).hexdigest()


def xml_escape(text):
    return (text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
            .replace('"', "&quot;"))


class ServiceError(Exception):
    pass


class GoneMeanwhile(ServiceError):
    """The item was moved or removed (by the client syncing the disk's
    change) between this device's listing and its change: a 404."""


class TakenMeanwhile(ServiceError):
    """The name was taken (by the client syncing the disk's change) between
    this device's listing and its change: a 409."""


class OtherDevice:
    def __init__(self, base, ca_file, user, secret):
        self.base = base if base.endswith("/") else base + "/"
        self.ca = ca_file
        self.user = user
        self.secret = secret
        self.new_session()

    def new_session(self):
        self.http = requests.Session()
        self.http.verify = self.ca
        self.http.auth = HTTPDigestAuth(self.user, self.secret)
        self.http.headers["X-Client-Id"] = CLIENT_ID

    # ---- transport -------------------------------------------------------

    def request(self, method, url, attempts=20, **kw):
        """Retries a refused connection: the service may be restarting."""
        for attempt in range(attempts):
            try:
                r = self.http.request(method, url, timeout=60, verify=self.ca, **kw)
            except requests.RequestException:
                if attempt + 1 == attempts:
                    raise
                time.sleep(0.5)
                self.new_session()
                continue
            if r.status_code == 401 and attempt + 1 < attempts:
                # A challenge of a new process of the service: sign again.
                self.new_session()
                continue
            return r
        raise ServiceError(f"{method} {url}: no answer")

    def soap(self, action, inner):
        body = ('<?xml version="1.0" encoding="utf-8"?>'
                '<soap:Envelope xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/">'
                f'<soap:Body><{action}>{inner}</{action}></soap:Body></soap:Envelope>')
        r = self.request("POST", self.base, data=body.encode(),
                         headers={"SOAPAction": f'"{action}"', "Content-Type": "text/xml; charset=utf-8"})
        if r.status_code == 404:
            raise GoneMeanwhile(f"{action}: 404")
        if r.status_code == 409:
            raise TakenMeanwhile(f"{action}: 409")
        if r.status_code >= 300:
            raise ServiceError(f"{action}: {r.status_code} {r.text[:200]}")
        return r.content

    # ---- reading ---------------------------------------------------------

    def folder_id(self, path):
        """Id of a folder such as "vmos/Documents/Quorvel"; None when absent."""
        r = self.request("GET", self.base + "folderpath/" + "/".join(quote(p, safe="") for p in path.split("/")))
        if r.status_code == 404:
            return None
        if r.status_code != 200:
            raise ServiceError(f"folderpath {path}: {r.status_code}")
        node = ET.fromstring(r.content)
        # The chain from the drive's root down to the folder asked for.
        for name in path.split("/")[1:]:
            node = next((c for c in node.findall(FS + "folder") if c.get("name") == name), None)
            if node is None:
                return None
        return node.get("id")

    def subfolders(self, folder_id):
        r = self.request("GET", self.base + "folders/" + folder_id)
        if r.status_code == 404:
            raise GoneMeanwhile(f"folders {folder_id}: 404")
        if r.status_code != 200:
            raise ServiceError(f"folders {folder_id}: {r.status_code}")
        root = ET.fromstring(r.content)
        return {c.get("name"): c.get("id") for c in root.findall(FS + "folder")}

    def documents(self, folder_id):
        """The folder's documents by name, read a page at a time: a folder
        may hold more than one page."""
        out, offset = {}, 0
        while True:
            feed = self.soap("queryFolder", f'<folder id="{folder_id}"/><count>{PAGE}</count><offset>{offset}</offset>')
            entries = 0
            for entry in ET.fromstring(feed).iter(ATOM + "entry"):
                values = {child.tag.split("}")[-1]: child for child in entry}
                length = 0
                for link in entry.iter(ATOM + "link"):
                    length = int(link.get("length", "0"))
                out[values["title"].text or ""] = {
                    "id": values["document"].text,
                    "md5": (values["md5"].text or "").lower(),
                    "size": length,
                }
                entries += 1
            if entries < PAGE:
                return out
            offset += entries

    def tree(self, folder_id, prefix=""):
        """path -> ("dir", None) or (size, md5), relative, for the whole tree."""
        view = {}
        for name, doc in self.documents(folder_id).items():
            view[prefix + name] = (doc["size"], doc["md5"])
        for name, sub in self.subfolders(folder_id).items():
            view[prefix + name] = ("dir", None)
            view.update(self.tree(sub, prefix + name + "/"))
        return view

    def resolve(self, root_id, relative):
        """(folder id, name) of a path below the root; folder id None when absent."""
        parts = relative.split("/")
        folder = root_id
        for part in parts[:-1]:
            folder = self.subfolders(folder).get(part)
            if folder is None:
                return None, parts[-1]
        return folder, parts[-1]

    def download(self, folder_id, document_id):
        r = self.request("GET", self.base + f"documents/{folder_id}/{document_id}")
        if r.status_code != 200:
            raise ServiceError(f"download: {r.status_code}")
        return r.content

    # ---- writing ---------------------------------------------------------

    def upload(self, folder_id, name, data):
        boundary = "livesoak" + hashlib.md5(name.encode() + str(time.time()).encode()).hexdigest()
        quoted = name.replace("\\", "\\\\").replace('"', '\\"')
        body = (f"--{boundary}\r\nContent-Disposition: form-data; name=\"Filedata\"; filename=\"{quoted}\"\r\n"
                "Content-Type: application/octet-stream\r\n\r\n").encode() + data + f"\r\n--{boundary}--\r\n".encode()
        r = self.request("POST", self.base + "documents/" + folder_id, data=body,
                         headers={"Content-Type": f"multipart/form-data; boundary={boundary}"})
        if r.status_code == 404:
            raise GoneMeanwhile(f"upload {name}: 404")
        if r.status_code >= 300:
            raise ServiceError(f"upload {name}: {r.status_code}")

    def new_folder(self, parent_id, name):
        answer = self.soap("newFolder", f'<folder id="{parent_id}"/><childFolder>{xml_escape(name)}</childFolder>')
        return next(e.text for e in ET.fromstring(answer).iter() if e.tag.split("}")[-1] == "newFolderId")

    def rename_folder(self, parent_id, folder_id, name):
        self.soap("modifyFolder", f'<folder id="{parent_id}"/><childFolder id="{folder_id}"/>'
                                  f'<name>{xml_escape(name)}</name>')

    def delete_folder(self, parent_id, folder_id):
        self.soap("deleteFolder", f'<folder id="{parent_id}"/><childFolder id="{folder_id}"/>')

    def rename_document(self, folder_id, document_id, name):
        self.soap("renameDocument", f'<folder id="{folder_id}"/><document id="{document_id}"/>'
                                    f'<newName>{xml_escape(name)}</newName>')

    def move_document(self, folder_id, document_id, target_id, name):
        self.soap("moveFile", f'<srcFolder id="{folder_id}"/><srcDocumentId id="{document_id}"/>'
                              f'<dstFolder id="{target_id}"/><name>{xml_escape(name)}</name>')

    def user_id(self):
        """The account's id, as the sign-in answers it."""
        answer = self.soap("login", "<client>livesoak</client>")
        return next(e.text for e in ET.fromstring(answer).iter() if e.tag.split("}")[-1] == "userid")

    def create_share(self, folder_id, name, access="read"):
        """Shares a folder under a name another user follows it by, with an
        access level: "read", "create" (followers may add) or "update"
        (followers may also change, rename and remove)."""
        body = f'<webshare name="{xml_escape(name)}" access="{access}"><folder id="{folder_id}"/></webshare>'
        r = self.request("POST", self.base + f"users/{self.user_id()}/webshares", data=body.encode(),
                         headers={"Content-Type": "application/xml"})
        if r.status_code >= 300:
            raise ServiceError(f"share {name}: {r.status_code} {r.text[:200]}")

    def delete_document(self, folder_id, document_id):
        self.soap("deleteDocument", f'<folder id="{folder_id}"/><document id="{document_id}"/>')

// "Download with tessel" on a link and on a page: the address goes to tessel as a tessel:
// address, which the system opens with tessel, and a running tessel adds it to its address box.

// Encoded whole, so no part of the address reads as part of the tessel: address.
function tesselAddress(address) {
  return "tessel:" + encodeURIComponent(address);
}

chrome.runtime.onInstalled.addListener(() => {
  chrome.contextMenus.create({ id: "link", title: "Download with tessel", contexts: ["link"] });
  chrome.contextMenus.create({ id: "page", title: "Download with tessel", contexts: ["page"] });
});

function downloadWithTessel(info, tab) {
  const address = info.menuItemId === "link" ? info.linkUrl : info.pageUrl;
  // tessel downloads from web pages only.
  if (!/^https?:\/\//i.test(address || "")) return;
  // The tab leaves its page only for a moment: the system takes the address.
  chrome.tabs.update(tab.id, { url: tesselAddress(address) });
}

chrome.contextMenus.onClicked.addListener(downloadWithTessel);

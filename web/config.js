// The page's settings. Any of them can also be given in the address (?scene=Home&ipEndpoint=...).
window.JellyConfig = {
  // The IP-location service (the game asks for <ipEndpoint>/getIp); empty: no lookup.
  ipEndpoint: "",
  // Its limits: answer headers within connectMs, the whole answer within totalMs.
  ipConnectMs: 10000,
  ipTotalMs: 20000,
  // After the first visit the game is kept in the browser and starts without the network.
  offline: true,
  // The host stand-in (the game's own, as the window's --host-config file sets it): the answers to
  // the "Set…" calls (a call without one gets back the value the game sent), whether it serves
  // adverts as a host app would (off: the page is no host app, so the game offers no advert; also
  // ?adverts=1), how long an advert overlay stays (seconds of the game), and whether a rewarded
  // advert pays.
  host: {
    answers: {},  // such as { SetEmail: "jellylive", SetZhuXiao: "-1" }
    adverts: false,
    advertSeconds: 3,
    rewarded: { callsBack: true, afterSeconds: 3 },
  },
};
